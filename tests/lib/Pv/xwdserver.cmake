# The X server's window dumps on the visuals Xvfb offers besides the default
# 24-bit TrueColor (depth-8 classes by -cc: 0 StaticGray, 3 PseudoColor,
# 5 DirectColor).
set(pv_xwd ${CMAKE_CURRENT_LIST_DIR}/xwdserver_xtest.cpp)
runshow_test(${pv_xwd} XVFB 320x240x16 NAME Pv_xwdserver_xtest_truecolor16)
runshow_test(${pv_xwd} XVFB 320x240x15 NAME Pv_xwdserver_xtest_truecolor15)
runshow_test(${pv_xwd} XVFB 320x240x8 XARGS "-cc 3" NAME Pv_xwdserver_xtest_pseudocolor8)
runshow_test(${pv_xwd} XVFB 320x240x8 XARGS "-cc 0" NAME Pv_xwdserver_xtest_staticgray8)
runshow_test(${pv_xwd} XVFB 320x240x8 XARGS "-cc 5" NAME Pv_xwdserver_xtest_directcolor8)
