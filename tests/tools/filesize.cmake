# Every program set up against the file size signal: the programs under test
# are built first.
set_tests_properties(tools_filesize_xtest PROPERTIES TIMEOUT 300)
add_dependencies(tools_filesize_xtest pvview pvtool pvbg smoedit avhost avprobe avpoke aurix diskel vistor)
