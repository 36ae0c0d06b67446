# The pad runs the project's background generator.
add_dependencies(Pv_pvpad_test pvbg)
