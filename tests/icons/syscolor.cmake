# Colour texts on an 8-bit PseudoColor screen, where the nearest cell is a
# choice among few.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/syscolor_xtest.cpp XVFB 1280x1024x8 NAME icons_syscolor_xtest_d8)
