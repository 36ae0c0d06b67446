# The media client's line test starts the real server with avpoke drivers.
add_dependencies(lib_avclient_line_xtest avhost avpoke)
