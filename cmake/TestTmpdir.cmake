# Every test runs with TMPDIR set to a directory of its own under the build
# tree, <build>/tmp/<n> (n counts the tests: a short path, since some
# temporary names must fit a fixed-size field), so that what a test leaves
# behind when it fails, crashes or is killed at its time-out stays out of
# /tmp. A fixture makes the directories before the first test
# (test_tmp_setup) and removes them, naming anything left, after the last
# (test_tmp_cleanup); CTest adds both to any selection of tests.
set(RUNSHOW_TEST_TMP ${CMAKE_BINARY_DIR}/tmp)
set(RUNSHOW_TEST_TMP_NAMES ${CMAKE_BINARY_DIR}/test-tmp-names.txt)

# The fixture's two tests, added once.
function(runshow_test_tmp_fixture)
  set(script ${CMAKE_SOURCE_DIR}/cmake/test-tmp.cmake)
  add_test(NAME test_tmp_setup
           COMMAND ${CMAKE_COMMAND} -DROOT=${RUNSHOW_TEST_TMP} -DNAMES=${RUNSHOW_TEST_TMP_NAMES} -DSTEP=setup
                   -P ${script})
  add_test(NAME test_tmp_cleanup
           COMMAND ${CMAKE_COMMAND} -DROOT=${RUNSHOW_TEST_TMP} -DNAMES=${RUNSHOW_TEST_TMP_NAMES} -DSTEP=cleanup
                   -P ${script})
  set_tests_properties(test_tmp_setup PROPERTIES FIXTURES_SETUP test_tmp)
  set_tests_properties(test_tmp_cleanup PROPERTIES FIXTURES_CLEANUP test_tmp)
endfunction()

# Gives every test of the calling directory added so far its directory;
# called at the end of each directory that adds tests.
function(runshow_test_tmpdirs)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests test_tmp_setup test_tmp_cleanup)
  get_property(before GLOBAL PROPERTY RUNSHOW_TEST_TMP_TESTS)
  list(LENGTH before n)
  foreach(t ${tests})
    # PulseAudio's client, which ALSA's configuration asks whether a server
    # runs, keeps its directory here too, not in /tmp with a link in $HOME.
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "TMPDIR=${RUNSHOW_TEST_TMP}/${n}"
                                                       "PULSE_RUNTIME_PATH=${RUNSHOW_TEST_TMP}/pulse")
    math(EXPR n "${n} + 1")
    set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED test_tmp)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY RUNSHOW_TEST_TMP_TESTS ${tests})
endfunction()

# The names of the tests with a directory, line n+1 naming the test of
# directory n, for the fixture; called once every directory has added its
# tests.
function(runshow_test_tmp_names)
  get_property(tests GLOBAL PROPERTY RUNSHOW_TEST_TMP_TESTS)
  list(JOIN tests "\n" text)
  file(CONFIGURE OUTPUT ${RUNSHOW_TEST_TMP_NAMES} CONTENT "${text}\n")
endfunction()
