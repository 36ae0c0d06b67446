# The viewer program's load and save dialog is driven by its tests.
add_dependencies(Pv_pvviewsave_xtest pvview)
set_tests_properties(Pv_pvviewsave_xtest PROPERTIES TIMEOUT 240)
