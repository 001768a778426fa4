# The version document (pure) and the checker against a local HTTPS server.
zelm_add_test(versioncheck_document SOURCES tst_versiondocument.cpp LIBS zelmcontrol)
zelm_add_test(versioncheck_checker SOURCES tst_versioncheck.cpp LIBS zelmcontrol
  ENV ZELM_SIM_CONFIG=${CMAKE_SOURCE_DIR}/simdriver/lab.conf)
add_dependencies(versioncheck_checker zelm_linux)
