# Drag and drop again on an 8-bit PseudoColor screen.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/dragdrop_xtest.cpp XVFB 1280x1024x8 NAME smo_dragdrop_xtest_depth8)
