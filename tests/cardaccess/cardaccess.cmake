# Card access layer: setup file, debug log, card tables and names, OS helpers.
zelm_add_test(cardaccess_setupfile SOURCES tst_setupfile.cpp LIBS cardaccess_core)
zelm_add_test(cardaccess_debuglog SOURCES tst_debuglog.cpp LIBS cardaccess_core)
zelm_add_test(cardaccess_cardtables SOURCES tst_cardtables.cpp LIBS cardaccess)
zelm_add_test(cardaccess_ostools SOURCES tst_ostools.cpp LIBS cardaccess_core)
