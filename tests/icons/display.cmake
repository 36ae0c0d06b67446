# The display icon again on the other displays Xvfb offers: 8-bit
# PseudoColor, where a picture's colours are cells of the colormap; 16-bit
# TrueColor, with five and six bits a channel; and DirectColor at depth 8
# (three, three and two bits) and depth 24, whose pixels go through the
# colormap channel by channel.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/display_xtest.cpp XVFB 1280x1024x8 NAME icons_display_xtest_d8)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/display_xtest.cpp XVFB 1280x1024x16 NAME icons_display_xtest_d16)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/display_xtest.cpp XVFB 1280x1024x8 XARGS "-cc 5" NAME icons_display_xtest_direct8)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/display_xtest.cpp XVFB 1280x1024x24 XARGS "-cc 5" NAME icons_display_xtest_direct24)
