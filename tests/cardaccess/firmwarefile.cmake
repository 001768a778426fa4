# Firmware files: reader, codec and writer.
zelm_add_test(cardaccess_firmwarefile SOURCES tst_firmwarefile.cpp LIBS cardaccess_core Qt5::Core)
