# Card transfer-speed test against a bare loop of the same driver calls (run by hand: bin/bench_speedtest).
add_executable(bench_speedtest ${CMAKE_CURRENT_SOURCE_DIR}/bench_speedtest.cpp)
target_link_libraries(bench_speedtest PRIVATE zelmcontrol)
target_compile_definitions(bench_speedtest PRIVATE ZELM_SIMDRIVER_DIR="${ZELM_SIMDRIVER_DIR}")
add_dependencies(bench_speedtest zelm_linux)
set_target_properties(bench_speedtest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
