# Kernel handle, boot EEPROM, command lists and the JTAG engine: the pieces
# against a recording handle, and the whole path against the stand-in's
# kernel-driver model, with the ioctl interposer preloaded and without it.
zelm_add_test(cardaccess_jtagparts SOURCES tst_jtagparts.cpp LIBS cardaccess)
zelm_add_test(cardaccess_kernel SOURCES tst_kernel.cpp LIBS cardaccess ENV "LD_PRELOAD=${ZELM_KDRV_PRELOAD}")
add_dependencies(cardaccess_kernel zelm_linux zelm_kdrv_sim)
zelm_add_nopreload_run(cardaccess_kernel)
