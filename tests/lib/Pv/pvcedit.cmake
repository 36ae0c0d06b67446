# The colour editor's read/write cells need a PseudoColor display.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pvcedit_xtest.cpp XVFB 1280x1024x8 XARGS "-cc 3" NAME Pv_pvcedit_xtest_pseudocolor8)
# The colour editor's radio buttons and check boxes at depth 8 too.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pvceditui_xtest.cpp XVFB 1280x1024x8 XARGS "-cc 3" NAME Pv_pvceditui_xtest_pseudocolor8)
