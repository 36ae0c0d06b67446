# Display set-up, colour cells and the X utilities also on an 8-bit
# PseudoColor screen (Xvfb's default class at depth 8), where colour cells
# are shared, private and run out; the colour cells also on a 24-bit
# DirectColor screen, whose pixels lie far above its 256 colormap entries.
# The display test's 8-bit screen is sized for 90 dots per inch.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/display_xtest.cpp XVFB 1280x1024x8 XARGS "-dpi 90" NAME lib_display_xtest_d8)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/colorcell_xtest.cpp XVFB 1280x1024x8 NAME lib_colorcell_xtest_d8)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/colorcell_xtest.cpp XVFB 1280x1024x24 XARGS "-cc 5" NAME lib_colorcell_xtest_direct)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/xutil_xtest.cpp XVFB 1280x1024x8 NAME lib_xutil_xtest_d8)
# The cursor test reads the cursor image back.
target_link_libraries(lib_xutil_xtest PRIVATE X11::Xfixes)
