# The colour cells of the editor's pictures, counted on an 8-bit PseudoColor
# screen (a TrueColor screen has no cells to count). Like the other editor
# tests they link the editor's own objects; each program starts its editor
# afresh.
foreach(base cells_d8 firstpicture_d8)
  set(exe editor_${base})
  add_executable(${exe} ${CMAKE_CURRENT_LIST_DIR}/${base}.cpp $<TARGET_OBJECTS:rs_smoedit>)
  target_link_libraries(${exe} PRIVATE runshow_all qdwriter GTest::gtest GTest::gtest_main)
  add_dependencies(${exe} runshow smoedit pagewrite rs_data rs_editdata)
  runshow_test(${CMAKE_CURRENT_LIST_DIR}/${base}.cpp XVFB 1280x1024x8 NAME ${exe} TIMEOUT 300)
endforeach()
