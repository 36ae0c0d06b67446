# The drawing tests again on an 8-bit PseudoColor display, where every
# colour is a cell of the colormap.
foreach(t drawicons cvofile)
  runshow_test(${CMAKE_CURRENT_LIST_DIR}/${t}_xtest.cpp XVFB 1280x1024x8 NAME icons_${t}_xtest_d8)
endforeach()
