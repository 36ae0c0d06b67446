# The viewer program is driven by its tests; at depth 8 (PseudoColor) too.
add_dependencies(Pv_pvview_xtest pvview)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pvview_xtest.cpp XVFB 1280x1024x8 XARGS "-cc 3" NAME Pv_pvview_xtest_pseudocolor8 TIMEOUT 240)
set_tests_properties(Pv_pvview_xtest PROPERTIES TIMEOUT 240)
