# Sensor monitor: formatting, the sensor list, and the job against the stand-in.
zelm_add_test(jobs_monitor SOURCES tst_monitor_job.cpp LIBS zelmcontrol)
add_dependencies(jobs_monitor zelm_linux)
