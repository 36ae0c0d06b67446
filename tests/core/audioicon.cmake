# The audio icon test runs the media server and its stand-in driver.
add_dependencies(core_audioicon_xtest avhost avpoke aurix)
