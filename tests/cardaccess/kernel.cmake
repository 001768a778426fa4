# Kernel handle, boot EEPROM, command lists and the JTAG engine: the pieces
# against a recording handle, and the whole path against the stand-in's
# kernel-driver model, with the ioctl interposer preloaded and without it.
zelm_add_test(cardaccess_jtagparts SOURCES tst_jtagparts.cpp LIBS cardaccess)
zelm_add_test(cardaccess_kernel SOURCES tst_kernel.cpp LIBS cardaccess ENV "LD_PRELOAD=${ZELM_KDRV_PRELOAD}")
add_dependencies(cardaccess_kernel zelm_linux zelm_kdrv_sim)
set(_home ${CMAKE_CURRENT_BINARY_DIR}/home/cardaccess_kernel_nopreload)
file(MAKE_DIRECTORY ${_home})
add_test(NAME cardaccess_kernel_nopreload COMMAND cardaccess_kernel WORKING_DIRECTORY ${_home})
get_test_property(cardaccess_kernel ENVIRONMENT _kernel_env)
list(FILTER _kernel_env EXCLUDE REGEX "^LD_PRELOAD=")
list(TRANSFORM _kernel_env REPLACE "/home/cardaccess_kernel" "/home/cardaccess_kernel_nopreload")
set_tests_properties(cardaccess_kernel_nopreload PROPERTIES TIMEOUT 300 ENVIRONMENT "${_kernel_env}")
