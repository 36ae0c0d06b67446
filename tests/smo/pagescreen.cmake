# The page display tests again on an 8-bit PseudoColor screen.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pagescreen_xtest.cpp XVFB 1280x1024x8 NAME smo_pagescreen_xtest_depth8)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pageflow_xtest.cpp XVFB 1280x1024x8 NAME smo_pageflow_xtest_depth8)
