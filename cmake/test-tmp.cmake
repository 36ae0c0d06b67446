# The fixture of the tests' temporary directories (TestTmpdir.cmake):
#   cmake -DROOT=<dir> -DNAMES=<file of test names> -DSTEP=setup|cleanup -P test-tmp.cmake
# setup: an empty directory ROOT/<n> for the test on line n+1 of NAMES
# (what an earlier run left under ROOT goes); cleanup: ROOT removed, with
# a line for each test that left something in its directory.
file(STRINGS ${NAMES} tests)
list(LENGTH tests count)
if(STEP STREQUAL "setup")
  file(REMOVE_RECURSE ${ROOT})
  foreach(n RANGE 1 ${count})
    math(EXPR i "${n} - 1")
    file(MAKE_DIRECTORY ${ROOT}/${i})
  endforeach()
elseif(STEP STREQUAL "cleanup")
  foreach(n RANGE 1 ${count})
    math(EXPR i "${n} - 1")
    file(GLOB left LIST_DIRECTORIES true RELATIVE ${ROOT}/${i} ${ROOT}/${i}/* ${ROOT}/${i}/.*)
    if(left)
      list(GET tests ${i} t)
      list(JOIN left " " names)
      message("${t} left in its TMPDIR (${ROOT}/${i}): ${names}")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${ROOT})
else()
  message(FATAL_ERROR "test-tmp.cmake: STEP is setup or cleanup")
endif()
