# "cmake --install" into an empty prefix: the program, its desktop entry and icons only.
set(_prefix ${CMAKE_CURRENT_BINARY_DIR}/home/program_install/prefix)
add_test(NAME program_install
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/installcheck.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${_prefix} ${ZELM_SIMDRIVER_DIR})
set_tests_properties(program_install PROPERTIES TIMEOUT 120)
