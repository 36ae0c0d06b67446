# The audio object test runs the media server and its stand-in driver.
add_dependencies(smo_audio_xtest avhost avpoke)
