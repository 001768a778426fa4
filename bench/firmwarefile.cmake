# Firmware-file reader against a plain read plus one codec pass (run by hand:
# bin/bench_firmwarefile [steps per section]); bench/fuzz_long.sh is the long
# fuzz run of every target, the reader's included.
add_executable(bench_firmwarefile ${CMAKE_CURRENT_SOURCE_DIR}/bench_firmwarefile.cpp)
target_link_libraries(bench_firmwarefile PRIVATE cardaccess_core)
set_target_properties(bench_firmwarefile PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
