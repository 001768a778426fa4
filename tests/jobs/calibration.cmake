# Calibration job against the stand-in driver.
zelm_add_test(jobs_calibration SOURCES tst_calibration_job.cpp LIBS zelmcontrol)
add_dependencies(jobs_calibration zelm_linux)
