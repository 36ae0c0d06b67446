# The viewer program used with the pointer: on a bare display and under a
# window manager (mwm).
add_dependencies(Pv_pvviewworks_xtest pvview pvtool)
set_tests_properties(Pv_pvviewworks_xtest PROPERTIES TIMEOUT 600)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pvviewworks_xtest.cpp XVFB 1280x1024x24 NAME Pv_pvviewworks_xtest_mwm TIMEOUT 600)
set_property(TEST Pv_pvviewworks_xtest_mwm APPEND PROPERTY ENVIRONMENT "PVVIEW_WM=mwm")
