# Read by CTest (a test include file): lists the tests of one test program
# and adds one CTest test per suite, or with PER_TEST one per test. Every test
# of a suite runs in one process, so a suite pays the program's start-up once
# instead of once per test; whole-program tests run one per process so that
# they spread over the cores. Set by the caller: EXE (the program), NAME
# (prefix of the CTest names of suites), WORKDIR, LABELS, PER_TEST.
#
# A CTest test passes or fails by the program's exit status alone: nothing
# here reads what a test prints. Tests whose names start with DISABLED_ are
# roles a child process plays, started by the test beside them; a suite made
# only of them, or such a test on its own, is left out here, when the tests
# are listed.
#
# A suite whose name ends in "AsRoot" needs root (it acts as another user)
# and carries the label "root" besides LABELS, so that `ctest -LE root`
# leaves it out where the tests cannot run as root; there it fails.
if(NOT EXISTS "${EXE}")
  add_test("${NAME}_NOT_BUILT" "${NAME}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc
                TIMEOUT 60)
if(NOT rc EQUAL 0)
  # Listing failed: one test that runs the program shows why.
  add_test("${NAME}_LIST_FAILED" "${EXE}" --gtest_list_tests)
  return()
endif()

set(added 0)
macro(zeph_add_gtest test_name filter)
  add_test("${test_name}" "${EXE}" "--gtest_filter=${filter}")
  set(labels ${LABELS})
  if(suite MATCHES "AsRoot$")
    list(APPEND labels root)
  endif()
  set_tests_properties("${test_name}" PROPERTIES WORKING_DIRECTORY "${WORKDIR}" LABELS "${labels}")
  math(EXPR added "${added} + 1")
endmacro()

# One suite's enabled tests, gathered until the next suite line.
set(suite "")
set(enabled "")
macro(zeph_flush_suite)
  if(NOT suite STREQUAL "" AND enabled)
    if(PER_TEST)
      foreach(test IN LISTS enabled)
        zeph_add_gtest("${suite}.${test}" "${suite}.${test}")
      endforeach()
    else()
      zeph_add_gtest("${NAME}:${suite}" "${suite}.*")
    endif()
  endif()
  set(enabled "")
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with "."; test lines are
  # indented. Typed and parameterised ones may carry a "  # ..." comment.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(next "${CMAKE_MATCH_1}")  # flushing matches again
    zeph_flush_suite()
    set(suite "${next}")
  elseif(line MATCHES "^  ([^ #][^ ]*)( .*)?$")
    set(test "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT test MATCHES "^DISABLED_")
      list(APPEND enabled "${test}")
    endif()
  endif()
endforeach()
zeph_flush_suite()

if(added EQUAL 0)
  # A program that lists no test to run has lost its tests: say so by failing.
  add_test("${NAME}_NO_TESTS" "${NAME}_NO_TESTS")
endif()
