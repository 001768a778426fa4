# The stand-in's inventory reader on one long section against short sections
# of the same keys (run by hand: bin/bench_siminventory [largest n]).
add_executable(bench_siminventory ${CMAKE_CURRENT_SOURCE_DIR}/bench_siminventory.cpp
  ${CMAKE_SOURCE_DIR}/simdriver/inventory/siminventory.cpp
  ${CMAKE_SOURCE_DIR}/simdriver/report/simdiagnostics.cpp
  ${CMAKE_SOURCE_DIR}/simdriver/inventory/simvalue.cpp)
target_include_directories(bench_siminventory PRIVATE ${CMAKE_SOURCE_DIR}/simdriver)
set_target_properties(bench_siminventory PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
