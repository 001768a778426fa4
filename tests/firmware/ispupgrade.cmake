# The older series' upgrade route (status, worker, boot-EEPROM rewrite)
# against the stand-in's kernel-driver model, with the ioctl interposer
# preloaded and once without it.
zelm_add_test(firmware_ispupgrade SOURCES tst_ispupgrade.cpp LIBS zelmcontrol ENV "LD_PRELOAD=${ZELM_KDRV_PRELOAD}")
add_dependencies(firmware_ispupgrade zelm_linux zelm_kdrv_sim)
zelm_add_nopreload_run(firmware_ispupgrade)
