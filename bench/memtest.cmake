# Memory-test worker pass against a plain write-read-compare pass and memcpy (run by hand: bin/bench_memtest [MiB]).
add_executable(bench_memtest ${CMAKE_CURRENT_SOURCE_DIR}/bench_memtest.cpp)
target_link_libraries(bench_memtest PRIVATE zelmcontrol)
target_compile_definitions(bench_memtest PRIVATE ZELM_SIMDRIVER_DIR="${ZELM_SIMDRIVER_DIR}")
add_dependencies(bench_memtest zelm_linux)
set_target_properties(bench_memtest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
