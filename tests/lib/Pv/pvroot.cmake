# The root-window picture on an 8-bit PseudoColor display as well.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pvroot_xtest.cpp XVFB 1280x1024x8 XARGS "-cc 3" NAME Pv_pvroot_xtest_pseudocolor8)
