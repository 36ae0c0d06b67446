# pvtool against netpbm and ImageMagick; the program under test is passed in.
runshow_test(${CMAKE_CURRENT_LIST_DIR}/pvtool_peers.cpp NAME tools_pvtool_peers TIMEOUT 300)
add_dependencies(tools_pvtool_peers pvtool pvbg)
set_property(TEST tools_pvtool_peers APPEND PROPERTY ENVIRONMENT "PVTOOL_BIN=$<TARGET_FILE:pvtool>")
