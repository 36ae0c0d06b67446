# The colour editor's read/write cells need a PseudoColor display.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pvcedit_xtest.cpp XVFB 1280x1024x8 XARGS "-cc 3" NAME Pv_pvcedit_xtest_pseudocolor8)
