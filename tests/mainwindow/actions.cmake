# Main window actions, Support tab and driver logging.
zelm_add_test(actions_state SOURCES tst_actionstate.cpp LIBS zelmcontrol)
zelm_add_test(actions_supporttab SOURCES tst_supporttab.cpp LIBS zelmcontrol)
zelm_add_test(actions_dialog SOURCES tst_actionsdialog.cpp LIBS zelmcontrol)
