# The viewer's companion windows at depth 8 (PseudoColor) too.
add_dependencies(Pv_pvviewwin_xtest pvview)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pvviewwin_xtest.cpp XVFB 1280x1024x8 XARGS "-cc 3" NAME Pv_pvviewwin_xtest_pseudocolor8 TIMEOUT 180)
set_tests_properties(Pv_pvviewwin_xtest PROPERTIES TIMEOUT 180)
