# The runs use the program, the media server and its drivers, and the
# sample's movie.
add_dependencies(core_pauseruns_test runshow avhost vistor aurix diskel sample_pictures)
set_tests_properties(core_pauseruns_test PROPERTIES TIMEOUT 1800)
