# The raster formats end to end again at depth 8 PseudoColor, where each
# window is compared with the same picture shown from a PPM file.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/rasterpics_xtest.cpp XVFB 1280x1024x8 XARGS "-cc 3"
             NAME icons_rasterpics_xtest_pseudocolor8)
