# The driver library's tests link it; the server tests need the programs.
target_link_libraries(media_mmdriver_test PRIVATE rs_mmdriver)
add_dependencies(media_avhost_xtest avhost avpoke)
add_dependencies(media_avprobe_xtest avhost avpoke avprobe)
add_dependencies(media_aurix_xtest avhost aurix diskel)
add_dependencies(media_vistor_xtest avhost vistor)
target_link_libraries(media_cmdfile_test PRIVATE rs_mmdriver)
add_dependencies(media_audioflow_xtest runshow avhost aurix)
add_dependencies(media_aurix_pulse_xtest avhost aurix)
# A stand-in driver that holds a chosen command and records the signal it
# gets; the end-to-end flow test installs it under the drivers' names.
add_executable(media_standin ${CMAKE_CURRENT_SOURCE_DIR}/media/standin.cpp)
add_dependencies(media_audioflow_xtest media_standin)
set_property(TEST media_audioflow_xtest APPEND PROPERTY ENVIRONMENT "STANDIN_BIN=$<TARGET_FILE:media_standin>")
add_dependencies(media_avwait_xtest avhost)
target_link_libraries(media_mmloop_xtest PRIVATE rs_mmdriver)
add_dependencies(media_avhost_life_xtest avhost avpoke runshow aurix)
# The movie runs on displays of their own: runshow, the real server and
# video driver, and the sample's page and movie.
add_dependencies(media_moviedisplays_test runshow avhost vistor aurix diskel sample_page sample_pictures)
set_tests_properties(media_moviedisplays_test PROPERTIES TIMEOUT 1800)
# The sound player plays into an ALSA PCM of the test support's own.
target_link_libraries(media_audioplay_test PRIVATE rs_mmaudio)
add_dependencies(media_audioplay_test asound_module_pcm_hold)
set_property(TEST media_audioplay_test APPEND PROPERTY ENVIRONMENT
             "ALSA_HOLD_MODULE=$<TARGET_FILE:asound_module_pcm_hold>")
add_dependencies(media_avhost_peers_xtest avhost avpoke)
# A server that no longer answers fails each case after its guard.
set_tests_properties(media_avhost_peers_xtest PROPERTIES TIMEOUT 600)
# Programs on several displays of their own start their servers at once.
add_dependencies(media_manydisplays_test avhost avpoke)
set_tests_properties(media_manydisplays_test PROPERTIES TIMEOUT 900)
# The README's example session, with the real server, drivers and movie.
add_dependencies(media_avprobe_readme_xtest avhost avprobe aurix vistor diskel sample_pictures)
set_tests_properties(media_avprobe_readme_xtest PROPERTIES TIMEOUT 600)
# The same under a window manager, which places the command box itself.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/avprobe_readme_xtest.cpp XVFB 1280x1024x24 NAME media_avprobe_readme_xtest_mwm
             TIMEOUT 600)
set_property(TEST media_avprobe_readme_xtest_mwm APPEND PROPERTY ENVIRONMENT "AVPROBE_README_WM=mwm")
# A stopped stand-alone server: the run gives it up after its limit and
# starts its own.
add_dependencies(media_avsilent_xtest avhost avpoke)
set_tests_properties(media_avsilent_xtest PROPERTIES TIMEOUT 300)
# Special files named to the real drivers, and drivers that hang behind a
# stand-alone server (each waits for the server's limit).
add_dependencies(media_drvwait_xtest avhost aurix vistor diskel asound_module_pcm_hold)
set_tests_properties(media_drvwait_xtest PROPERTIES TIMEOUT 600)
set_property(TEST media_drvwait_xtest APPEND PROPERTY ENVIRONMENT
             "ALSA_HOLD_MODULE=$<TARGET_FILE:asound_module_pcm_hold>")
# runshow on displays of its own, with the real server and video driver.
add_dependencies(media_movieescape_test runshow avhost vistor)
set_tests_properties(media_movieescape_test PROPERTIES TIMEOUT 600)
add_dependencies(media_movieescape_test media_standin)
set_property(TEST media_movieescape_test APPEND PROPERTY ENVIRONMENT "STANDIN_BIN=$<TARGET_FILE:media_standin>")
