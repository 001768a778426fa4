# The stand-in's configuration areas and firmware images seen through the binding.
zelm_add_test(simdriver_firmware SOURCES tst_simfirmware.cpp LIBS cardaccess Qt5::Core
  ENV ZELM_SIM_CONFIG=${CMAKE_SOURCE_DIR}/tests/fixtures/firmware/cards.conf)
add_dependencies(simdriver_firmware zelm_linux)
