# The writers' table: it drives the page editor's own writers too, so it
# links the editor's objects (as the editor's tests do), and it runs on a
# display of its own for the viewer's clip file.
add_executable(tools_writers_etest ${CMAKE_CURRENT_LIST_DIR}/writers_etest.cpp $<TARGET_OBJECTS:rs_smoedit>)
target_link_libraries(tools_writers_etest PRIVATE runshow_all qdwriter GTest::gtest GTest::gtest_main)
add_dependencies(tools_writers_etest pvtool rs_data)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/writers_etest.cpp XVFB 1280x1024x24 NAME tools_writers_etest TIMEOUT 900)
