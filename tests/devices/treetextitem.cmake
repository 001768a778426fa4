# The device tree's node with its own column texts.
zelm_add_test(tree_textitem SOURCES tst_treetextitem.cpp LIBS zelmcontrol)
