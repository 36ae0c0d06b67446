# The rich-text objects' editor dialogs, under the page editor: the test
# links the editor's own objects (their editing entry points replace the
# run time's), as the editor's tests do.
set(src ${CMAKE_CURRENT_LIST_DIR}/richdialogs_extest.cpp)
add_executable(smo_richdialogs_extest ${src} $<TARGET_OBJECTS:rs_smoedit>)
target_link_libraries(smo_richdialogs_extest PRIVATE runshow_all qdwriter GTest::gtest GTest::gtest_main)
add_dependencies(smo_richdialogs_extest runshow smoedit rs_data rs_editdata)
runshow_test(${src} XVFB 1280x1024x24 NAME smo_richdialogs_extest TIMEOUT 300)
