# The readers' table reaches the media tester's command-file reader too.
target_link_libraries(icons_readers_xtest PRIVATE rs_mmdriver)
