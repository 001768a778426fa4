# The device record's search of a list by serial number.
zelm_add_test(devices_cardinfo SOURCES tst_cardinfo.cpp LIBS zelmcontrol)
