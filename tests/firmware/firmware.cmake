# Firmware updaters against the stand-in driver (areas, images, power cycle).
zelm_add_test(firmware_updaters SOURCES tst_firmwareupdaters.cpp LIBS zelmcontrol
  ENV ZELM_SIM_CONFIG=${CMAKE_SOURCE_DIR}/tests/fixtures/firmware/cards.conf ZELM_SIM_TRACE=trace.txt)
add_dependencies(firmware_updaters zelm_linux)
