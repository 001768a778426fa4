# Program entry, command line and main dialog life.

zelm_add_test(maindialog_commandline SOURCES tst_commandline.cpp LIBS zelmcontrol)
add_dependencies(maindialog_commandline zelm_control)

# Links to web pages and the start of separate programs.
zelm_add_test(program_links SOURCES tst_links.cpp LIBS zelmcontrol)

# Message boxes and the lines on the error output, interactive and automatic.
zelm_add_test(program_messagebox SOURCES tst_messagebox.cpp LIBS zelmcontrol)

# The program itself with a hook that reports and answers its message boxes and
# closes its window once shown, so that start-ups can be run as processes.
add_executable(maindialog_probe ${CMAKE_SOURCE_DIR}/zelm_control/main.cpp ${CMAKE_CURRENT_LIST_DIR}/maindialog_probe.cpp)
target_link_libraries(maindialog_probe PRIVATE zelmcontrol)
target_include_directories(maindialog_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/common)

zelm_add_test(maindialog_startup SOURCES tst_startup.cpp LIBS Qt5::Core)
add_dependencies(maindialog_startup maindialog_probe zelm_linux)
# The stand-in variant without one entry point (built by the binding's tests).
if(TARGET zelm_linux_noinvalidate)
  add_dependencies(maindialog_startup zelm_linux_noinvalidate)
  target_compile_definitions(maindialog_startup PRIVATE ZELM_NOINVALIDATE_DIR="${ZELM_NOINVALIDATE_DIR}")
endif()

# run.sh's display check as a shell function, so no build is needed.
add_test(NAME program_displaycheck COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tst_displaycheck.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(program_displaycheck PROPERTIES TIMEOUT 60)

# The one-way includes between the application's folders, read from the sources.
add_test(NAME program_layout COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tst_layout.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(program_layout PROPERTIES TIMEOUT 60)
