# The rebuild that keeps unchanged row nodes against one into an empty tree.
zelm_add_test(tree_reuse SOURCES tst_treereuse.cpp LIBS zelmcontrol)
