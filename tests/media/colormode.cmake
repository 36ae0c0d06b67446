# runshow with a colour mode and the media server it starts, on an 8-bit
# PseudoColor screen, where the mode takes cells of the colormap.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/colormode_d8.cpp XVFB 1280x1024x8 NAME media_colormode_d8)
add_dependencies(media_colormode_d8 avhost avpoke)
