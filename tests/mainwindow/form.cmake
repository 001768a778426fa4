# Main window form and the compiled-in images. The test builds the form and the
# resources itself, so it does not depend on the rest of the application.
qt5_wrap_ui(FORM_UI_HEADERS ${CMAKE_SOURCE_DIR}/zelm_control/mainwindow/zelmcontrol.ui)
zelm_add_test(form_mainwindow
  SOURCES tst_form.cpp ${FORM_UI_HEADERS} ${CMAKE_SOURCE_DIR}/resources/resources.qrc
  LIBS Qt5::Widgets)
set_target_properties(form_mainwindow PROPERTIES AUTORCC ON)
target_include_directories(form_mainwindow PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
