# Download rate of FileDownloader and DlgDownload against a bare GET, all from
# the local HTTPS server of the tests.
add_executable(download_bench bench_download.cpp)
target_link_libraries(download_bench PRIVATE zelmcontrol)
target_compile_definitions(download_bench PRIVATE ZELM_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_include_directories(download_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/common ${CMAKE_SOURCE_DIR}/tests/versioncheck)
