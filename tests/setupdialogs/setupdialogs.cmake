# Demo-card editor, demo LAN boxes and the deletion of demo cards.
zelm_add_test(setupdialogs_deletedemo SOURCES tst_deletedemo.cpp LIBS zelmcontrol)
zelm_add_test(setupdialogs_adddemo SOURCES tst_adddemo.cpp LIBS zelmcontrol)
zelm_add_test(setupdialogs_demoroundtrip SOURCES tst_demoroundtrip.cpp LIBS zelmcontrol)
add_dependencies(setupdialogs_demoroundtrip zelm_linux)
