# The driver binding against real libraries: the stand-in, a variant of it
# without zelm_dwInvalidateBuf (test-only, in a folder of its own) and none.
set(ZELM_NOINVALIDATE_DIR ${CMAKE_BINARY_DIR}/tests/noinvalidate)
zelm_add_simdriver(zelm_linux_noinvalidate ${ZELM_NOINVALIDATE_DIR} DEFINITIONS ZELM_SIM_NO_INVALIDATEBUF)

zelm_add_test(drvlib_load SOURCES tst_drvlib.cpp LIBS cardaccess)
target_compile_definitions(drvlib_load PRIVATE ZELM_NOINVALIDATE_DIR="${ZELM_NOINVALIDATE_DIR}")
add_dependencies(drvlib_load zelm_linux zelm_linux_noinvalidate)
