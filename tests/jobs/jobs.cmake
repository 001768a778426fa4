# Job framework and memory test.
zelm_add_test(jobs_memtest_pattern SOURCES tst_memtest_pattern.cpp LIBS zelmcontrol)
zelm_add_test(jobs_dialog SOURCES tst_job_dialog.cpp LIBS zelmcontrol)
zelm_add_test(jobs_memtest_job SOURCES tst_memtest_job.cpp LIBS zelmcontrol)
add_dependencies(jobs_memtest_job zelm_linux)
zelm_add_test(jobs_memtest_process SOURCES tst_memtest_process.cpp LIBS Qt5::Core)
add_dependencies(jobs_memtest_process zelm_control zelm_linux)
