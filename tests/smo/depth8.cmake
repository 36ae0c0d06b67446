# The object part's X tests again on an 8-bit PseudoColor screen.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/smo_xtest.cpp XVFB 1280x1024x8 NAME smo_smo_xtest_depth8)
