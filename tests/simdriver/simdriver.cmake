# The stand-in driver's protocol from outside: loaded through the binding,
# against a small fixture inventory and against the sample lab.
zelm_add_test(simdriver_protocol SOURCES tst_simdriver.cpp LIBS cardaccess)
add_dependencies(simdriver_protocol zelm_linux)
