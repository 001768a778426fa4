# Transfer engine of the stand-in driver, linked directly (no driver library load).
add_library(simxfer_for_tests STATIC
  ${CMAKE_SOURCE_DIR}/simdriver/transfer/simtransfer.cpp
  ${CMAKE_SOURCE_DIR}/simdriver/transfer/simxfer_config.cpp
  ${CMAKE_SOURCE_DIR}/simdriver/transfer/simxfer_memory.cpp
  ${CMAKE_SOURCE_DIR}/simdriver/inventory/simvalue.cpp)
target_include_directories(simxfer_for_tests PUBLIC ${CMAKE_SOURCE_DIR}/simdriver)
target_link_libraries(simxfer_for_tests PUBLIC cardaccess_core)

zelm_add_test(simtransfer_engine SOURCES tst_simtransfer.cpp LIBS simxfer_for_tests)
