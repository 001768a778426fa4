# The pass over the local and demo cards without the main dialog.
zelm_add_test(devices_cardreader SOURCES tst_cardreader.cpp LIBS zelmcontrol)
add_dependencies(devices_cardreader zelm_linux)
