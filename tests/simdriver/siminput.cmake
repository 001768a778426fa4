# The stand-in's inventory reader against what is no inventory, and a lab of
# thousands of cards through the driver library.
zelm_add_test(simdriver_input SOURCES tst_siminput.cpp
  ${CMAKE_SOURCE_DIR}/simdriver/inventory/siminventory.cpp
  ${CMAKE_SOURCE_DIR}/simdriver/report/simdiagnostics.cpp
  ${CMAKE_SOURCE_DIR}/simdriver/inventory/simvalue.cpp
  LIBS cardaccess)
target_include_directories(simdriver_input PRIVATE ${CMAKE_SOURCE_DIR}/simdriver)
add_dependencies(simdriver_input zelm_linux)
