# The library and science picture formats again on 8-bit PseudoColor, where
# a picture's colours are cells of the colormap.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/display_libformats_xtest.cpp XVFB 1280x1024x8
             NAME icons_display_libformats_xtest_d8)
