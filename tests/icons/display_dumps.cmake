# The dump-format pictures again at depth 8 PseudoColor and 16 TrueColor,
# where each is compared with the same picture shown from a PPM file.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/display_dumps_xtest.cpp XVFB 1280x1024x8 NAME icons_display_dumps_xtest_d8)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/display_dumps_xtest.cpp XVFB 1280x1024x16 NAME icons_display_dumps_xtest_d16)
