# The animations again at depth 8 PseudoColor, where every colour is a cell
# of the colormap.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/player_xtest.cpp XVFB 1280x1024x8 NAME zoetra_player_xtest_d8)
