# The older series' ISP updater against the stand-in's kernel-driver model,
# with the ioctl interposer preloaded and once without it.
zelm_add_test(firmware_ispupdate SOURCES tst_ispupdate.cpp LIBS cardaccess ENV "LD_PRELOAD=${ZELM_KDRV_PRELOAD}")
add_dependencies(firmware_ispupdate zelm_linux zelm_kdrv_sim)
zelm_add_nopreload_run(firmware_ispupdate)
