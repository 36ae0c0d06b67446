# The picture X image on every visual Xvfb offers besides the default
# 24-bit TrueColor (depth-8 classes by -cc: 0 StaticGray, 1 GrayScale,
# 2 StaticColor, 3 PseudoColor, 5 DirectColor).
set(pv_x ${CMAKE_CURRENT_LIST_DIR}/pvximage_xtest.cpp)
runshow_test(${pv_x} XVFB 1280x1024x16 NAME Pv_pvximage_xtest_truecolor16)
runshow_test(${pv_x} XVFB 1280x1024x15 NAME Pv_pvximage_xtest_truecolor15)
runshow_test(${pv_x} XVFB 1280x1024x8 XARGS "-cc 3" NAME Pv_pvximage_xtest_pseudocolor8)
runshow_test(${pv_x} XVFB 1280x1024x8 XARGS "-cc 1" NAME Pv_pvximage_xtest_grayscale8)
runshow_test(${pv_x} XVFB 1280x1024x8 XARGS "-cc 0" NAME Pv_pvximage_xtest_staticgray8)
runshow_test(${pv_x} XVFB 1280x1024x8 XARGS "-cc 2" NAME Pv_pvximage_xtest_staticcolor8)
runshow_test(${pv_x} XVFB 1280x1024x8 XARGS "-cc 5" NAME Pv_pvximage_xtest_directcolor8)
