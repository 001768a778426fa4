# Main window form and the compiled-in images. The test builds the form and the
# resources itself, so it does not depend on the rest of the application.
qt5_wrap_ui(FORM_UI_HEADERS ${CMAKE_SOURCE_DIR}/zelm_control/mainwindow/zelmcontrol.ui)
zelm_add_test(form_mainwindow
  SOURCES tst_form.cpp ${FORM_UI_HEADERS} ${CMAKE_SOURCE_DIR}/resources/resources.qrc
  LIBS Qt5::Widgets)
set_target_properties(form_mainwindow PROPERTIES AUTORCC ON)
target_include_directories(form_mainwindow PRIVATE ${CMAKE_CURRENT_BINARY_DIR})

# The same test with Qt's SSE4.1 and AVX2 pixel routines switched off: the
# pictures must match whichever conversion routines the CPU gets.
set(_home ${CMAKE_CURRENT_BINARY_DIR}/home/form_mainwindow_sse2)
file(MAKE_DIRECTORY ${_home})
add_test(NAME form_mainwindow_sse2 COMMAND form_mainwindow WORKING_DIRECTORY ${_home})
get_test_property(form_mainwindow ENVIRONMENT _env)
set_tests_properties(form_mainwindow_sse2 PROPERTIES
  TIMEOUT 300
  ENVIRONMENT "${_env};HOME=${_home};XDG_CONFIG_HOME=${_home}/.config;QT_NO_CPU_FEATURE=sse4.1 avx2")
