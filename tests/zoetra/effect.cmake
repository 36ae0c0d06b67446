# The transitions again at depth 8 PseudoColor, where the picture's colours
# are cells of the colormap.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/effect_xtest.cpp XVFB 1280x1024x8 NAME zoetra_effect_xtest_d8)
