# The firmware-file reader's fuzz target (clang with libFuzzer only; not part
# of the gcc build). Seeds: fuzz/corpus/firmwarefile (made by
# fuzz/make_firmwarefile_corpus.sh with the project's writer).
set(_fw ${CMAKE_CURRENT_LIST_DIR})
add_executable(fuzz_firmwarefile ${_fw}/fuzz_firmwarefile.cpp
  ${_fw}/../cardaccess/firmwarefile.cpp ${_fw}/../cardaccess/firmwarewriter.cpp)
target_include_directories(fuzz_firmwarefile PRIVATE ${_fw}/../cardaccess)
target_compile_features(fuzz_firmwarefile PRIVATE cxx_std_17)
target_compile_options(fuzz_firmwarefile PRIVATE -g -O1 -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_firmwarefile PRIVATE -fsanitize=fuzzer,address,undefined)
