# Transfer-speed test: the job in-process (reports, exit code, FIFO progress,
# hard-disk loop through an I/O seam, graphs, saved report) and the automatic
# runs as processes of a copy of the program that prints its job log at the end.
zelm_add_test(jobs_speedtest_job SOURCES tst_speedtest_job.cpp LIBS zelmcontrol)
add_dependencies(jobs_speedtest_job zelm_linux)
zelm_add_test(jobs_speedtest_hd SOURCES tst_speedtest_hd.cpp LIBS zelmcontrol)

add_executable(speedtest_probe ${CMAKE_SOURCE_DIR}/zelm_control/main.cpp ${CMAKE_CURRENT_LIST_DIR}/speedtest_probe.cpp)
target_link_libraries(speedtest_probe PRIVATE zelmcontrol)
zelm_add_test(jobs_speedtest_process SOURCES tst_speedtest_process.cpp LIBS Qt5::Core)
add_dependencies(jobs_speedtest_process speedtest_probe zelm_linux)
