# Resource strings, MAC texts and identification answers; the remote-card cache
# in the setup file; discovery, remote and cached cards in the main dialog
# against small fixture labs; the stand-in's network side.
zelm_add_test(remote_visa SOURCES tst_visaresource.cpp LIBS zelmcontrol)
zelm_add_test(remote_cache SOURCES tst_remotecache.cpp LIBS zelmcontrol
  ENV ZELM_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures/remote)
zelm_add_test(remote_dialog SOURCES tst_remotedialog.cpp LIBS zelmcontrol
  ENV ZELM_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures/remote)
add_dependencies(remote_dialog zelm_linux)
zelm_add_test(remote_simdriver SOURCES tst_simremote.cpp LIBS cardaccess)
add_dependencies(remote_simdriver zelm_linux)
# The discovery and the remote pass of remote/ without the main dialog.
zelm_add_test(remote_discovery SOURCES tst_remotediscovery.cpp LIBS zelmcontrol
  ENV ZELM_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures/remote)
add_dependencies(remote_discovery zelm_linux)
zelm_add_test(remote_pass SOURCES tst_remotepass.cpp LIBS zelmcontrol
  ENV ZELM_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures/remote)
add_dependencies(remote_pass zelm_linux)
