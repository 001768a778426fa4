# The device mapping of local and remote cards, the device selector and the
# manual LAN-box address dialog. Drag and drop needs a platform whose drag runs
# on the mouse events the test sends (offscreen ends every drag at once).
zelm_add_test(setupdialogs_devicemapping SOURCES tst_devicemapping.cpp LIBS zelmcontrol
  ENV QT_QPA_PLATFORM=minimal ZELM_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures/devmap)
zelm_add_test(setupdialogs_selectors SOURCES tst_selectors.cpp LIBS zelmcontrol)
# The device-mapping switch between instances of the program.
zelm_add_test(setupdialogs_mappingswitch SOURCES tst_mappingswitch.cpp LIBS zelmcontrol)
