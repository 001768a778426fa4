# The LAN-box actions and the remote device mapping in the main dialog, against
# the stand-in's boxes.
zelm_add_test(remote_lanbox SOURCES tst_lanbox.cpp LIBS zelmcontrol
  ENV ZELM_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures/remote)
add_dependencies(remote_lanbox zelm_linux)
