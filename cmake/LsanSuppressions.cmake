# A sanitizer build's programs carry the leak suppressions of
# tests/support/lsan.supp in themselves (the sanitizer asks every program
# for `__lsan_default_suppressions`). Without them each program run by hand,
# with no LSAN_OPTIONS naming the file, ends with status 1 on the memory the
# X toolkit and Motif keep until the process ends. The list is read from
# that one file at configure time (a change to it configures again), so the
# file the tests name and the list built in cannot differ.
function(runshow_builtin_lsan_suppressions)
  set(list_file ${CMAKE_SOURCE_DIR}/tests/support/lsan.supp)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(READ ${list_file} RUNSHOW_LSAN_SUPPRESSIONS)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/lsan_suppressions.cpp.in ${CMAKE_BINARY_DIR}/lsan_suppressions.cpp @ONLY)
  add_library(lsan_suppressions OBJECT ${CMAKE_BINARY_DIR}/lsan_suppressions.cpp)
  runshow_executables(${CMAKE_SOURCE_DIR} programs)
  foreach(t ${programs})
    target_sources(${t} PRIVATE $<TARGET_OBJECTS:lsan_suppressions>)
  endforeach()
endfunction()

# Every executable target defined in `dir` and below.
function(runshow_executables dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    if(type STREQUAL "EXECUTABLE" AND NOT imported)
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    runshow_executables(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
