# Every entry of the viewer program's control window and save dialog,
# under a window manager (mwm).
add_dependencies(Pv_pvviewwalk_xtest pvview pvtool)
set_tests_properties(Pv_pvviewwalk_xtest PROPERTIES TIMEOUT 1500)
