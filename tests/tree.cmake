# Device tree and card details.
zelm_add_test(tree_carddetails SOURCES tst_carddetails.cpp LIBS zelmcontrol ENV TZ=UTC)
zelm_add_test(tree_devicetree SOURCES tst_devicetree.cpp LIBS zelmcontrol)
# The main dialog's tree handlers, and a start with the sample lab.
zelm_add_test(tree_dialog SOURCES tst_treedialog.cpp uianswerer.h LIBS zelmcontrol)
zelm_add_test(tree_samplelab SOURCES tst_treelab.cpp uianswerer.h LIBS zelmcontrol
  ENV ZELM_SIM_CONFIG=${CMAKE_SOURCE_DIR}/simdriver/lab.conf)
