# The driver library's tests link it; the server tests need the programs.
target_link_libraries(media_mmdriver_test PRIVATE rs_mmdriver)
add_dependencies(media_avhost_xtest avhost avpoke)
add_dependencies(media_avprobe_xtest avhost avpoke avprobe)
add_dependencies(media_aurix_xtest avhost aurix diskel)
add_dependencies(media_vistor_xtest avhost vistor)
target_link_libraries(media_cmdfile_test PRIVATE rs_mmdriver)
add_dependencies(media_audioflow_xtest runshow avhost aurix)
add_dependencies(media_aurix_pulse_xtest avhost aurix)
