# The colour selector also on an 8-bit PseudoColor screen, where custom
# colours own private cells that the sliders change in place.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/colorselector_xtest.cpp XVFB 1280x1024x8 NAME lib_colorselector_xtest_d8)
