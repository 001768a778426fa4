# Firmware upgrade job, firmware-information dialog with its package, variant
# switch and the main window's firmware actions against the stand-in driver.
set(_fwjobs_env ZELM_SIM_CONFIG=${CMAKE_SOURCE_DIR}/tests/fixtures/firmware/upgrade.conf ZELM_SIM_TRACE=trace.txt)
zelm_add_test(firmware_upgrade_job SOURCES tst_fwupgrade.cpp LIBS zelmcontrol ENV ${_fwjobs_env})
add_dependencies(firmware_upgrade_job zelm_linux)
# (Names that are no text are judged by the program's locale: pinned to UTF-8.)
zelm_add_test(firmware_package SOURCES tst_firmwarepackage.cpp LIBS zelmcontrol ENV LC_ALL=C.UTF-8)
zelm_add_test(firmware_info_dialog SOURCES tst_dlgfirmwareinfo.cpp LIBS zelmcontrol)
zelm_add_test(firmware_switch SOURCES tst_switchfirmware.cpp LIBS zelmcontrol ENV ${_fwjobs_env})
add_dependencies(firmware_switch zelm_linux)
zelm_add_test(firmware_actions SOURCES tst_firmwareactions.cpp LIBS zelmcontrol ENV ${_fwjobs_env})
add_dependencies(firmware_actions zelm_linux)
zelm_add_test(firmware_lab_folders SOURCES tst_labfirmware.cpp LIBS zelmcontrol)
add_dependencies(firmware_lab_folders zelm_linux lab_firmware)
