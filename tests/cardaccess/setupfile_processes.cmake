# The setup file between processes: full filesystem, concurrent writers.
zelm_add_test(cardaccess_setupfile_processes SOURCES tst_setupfile_processes.cpp LIBS cardaccess_core)
