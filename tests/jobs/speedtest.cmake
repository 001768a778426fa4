# Speed-test set-up: parameter records, "Speedtest" defaults, the set-up dialog
# and the automatic fill-in.
zelm_add_test(jobs_speedtest_setup SOURCES tst_speedtestsetup.cpp LIBS zelmcontrol)
