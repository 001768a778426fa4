# Start-up cost of the main dialog against the same form on a plain dialog.
add_executable(startup_bench startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE zelmcontrol)
target_compile_definitions(startup_bench PRIVATE
  ZELM_BENCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  ZELM_SIMDRIVER_DIR="${ZELM_SIMDRIVER_DIR}")
target_include_directories(startup_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
add_dependencies(startup_bench zelm_linux)
