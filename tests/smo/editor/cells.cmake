# The colour cells of the editor's pictures, counted on an 8-bit PseudoColor
# screen (a TrueColor screen has no cells to count). Like the other editor
# tests it links the editor's own objects.
add_executable(editor_cells_d8 ${CMAKE_CURRENT_LIST_DIR}/cells_d8.cpp $<TARGET_OBJECTS:rs_smoedit>)
target_link_libraries(editor_cells_d8 PRIVATE runshow_all qdwriter GTest::gtest GTest::gtest_main)
add_dependencies(editor_cells_d8 runshow smoedit pagewrite rs_data rs_editdata)
runshow_test(${CMAKE_CURRENT_LIST_DIR}/cells_d8.cpp XVFB 1280x1024x8 NAME editor_cells_d8 TIMEOUT 300)
