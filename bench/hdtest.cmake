# Hard-disk speed test against fio with the same requests (run by hand: bin/bench_hdtest [folder] [MiB]; needs fio).
add_executable(bench_hdtest ${CMAKE_CURRENT_SOURCE_DIR}/bench_hdtest.cpp)
target_link_libraries(bench_hdtest PRIVATE zelmcontrol)
set_target_properties(bench_hdtest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
