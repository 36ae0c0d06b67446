# Smart-text palettes on an 8-bit PseudoColor screen, where a page's colours
# are cells of the colormap.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/palette_d8.cpp XVFB 1280x1024x8 NAME text_palette_d8)
