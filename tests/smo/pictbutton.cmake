# The picture push button again on an 8-bit PseudoColor screen.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pictbutton_xtest.cpp XVFB 1280x1024x8 NAME smo_pictbutton_xtest_depth8)
