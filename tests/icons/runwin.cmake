# The run-window tests again on an 8-bit PseudoColor display.
foreach(t runwin rwaction textfield)
  runshow_test(${CMAKE_CURRENT_LIST_DIR}/${t}_xtest.cpp XVFB 1280x1024x8 NAME icons_${t}_xtest_d8)
endforeach()
