# The program-end test starts the media server with a stand-in driver.
add_dependencies(core_children_xtest avhost avpoke)
