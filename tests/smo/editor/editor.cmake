# Tests of the page editor. They link the editor's own objects, whose
# editing entry points replace the run time's, so they are made here rather
# than by the directory's glob (their names end in _etest and _extest).
file(GLOB editor_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_etest.cpp ${CMAKE_CURRENT_LIST_DIR}/*_extest.cpp)
foreach(src ${editor_tests})
  get_filename_component(base ${src} NAME_WE)
  # runshow_test() names a test program <directory>_<file>.
  set(exe editor_${base})
  add_executable(${exe} ${src} $<TARGET_OBJECTS:rs_smoedit>)
  target_link_libraries(${exe} PRIVATE runshow_all qdwriter GTest::gtest GTest::gtest_main)
  add_dependencies(${exe} runshow smoedit qdwrite pagewrite rs_data rs_editdata deafowner latedrop)
  if(base MATCHES "_extest$")
    runshow_test(${src} XVFB 1280x1024x24 NAME ${exe} TIMEOUT 300)
  else()
    runshow_test(${src} NAME ${exe})
  endif()
  set_property(TEST ${exe} APPEND PROPERTY ENVIRONMENT "SMOEDIT_BIN=$<TARGET_FILE:smoedit>")
endforeach()
# The walk through every entry of the editor chooses each one by pointer and
# waits for what it shows: on a busy machine that takes many minutes.
set_tests_properties(editor_walk_extest PROPERTIES TIMEOUT 3600)
# The seeded random run plays a person's input through the X test
# extension; its short run on a busy machine takes some minutes.
target_link_libraries(editor_monkey_extest PRIVATE Xtst)
set_tests_properties(editor_monkey_extest PROPERTIES TIMEOUT 1800)
