# Device enumeration, tree and card details.
zelm_add_test(maindialog_enumeration SOURCES tst_enumeration.cpp LIBS zelmcontrol)
add_dependencies(maindialog_enumeration zelm_linux)
zelm_add_test(tree_carddetails SOURCES tst_carddetails.cpp LIBS zelmcontrol ENV TZ=UTC)
zelm_add_test(tree_devicetree SOURCES tst_devicetree.cpp LIBS zelmcontrol)
# The main dialog's tree handlers, and a start with the lab of every failure kind.
zelm_add_test(tree_dialog SOURCES tst_treedialog.cpp LIBS zelmcontrol)
zelm_add_test(tree_samplelab SOURCES tst_treelab.cpp LIBS zelmcontrol
  ENV ZELM_SIM_CONFIG=${CMAKE_SOURCE_DIR}/simdriver/lab_faults.conf)
