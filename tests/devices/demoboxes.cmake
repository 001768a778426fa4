# Demo LAN boxes in the enumeration: shared serials, members held by another program.
zelm_add_test(maindialog_demoboxes SOURCES tst_demoboxes.cpp LIBS zelmcontrol)
add_dependencies(maindialog_demoboxes zelm_linux)
