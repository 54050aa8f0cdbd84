# Read by CTest (a test include file): lists the test suites of one test
# program and adds one CTest test per suite. Every test of a suite runs in one
# process, so a suite pays the program's start-up once instead of once per
# test. Set by the caller: EXE (the program), NAME (prefix of the CTest
# names), WORKDIR, LABELS.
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
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with "."; typed and
  # parameterised suites may carry a "  # TypeParam = ..." comment.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    # Suites whose name starts with DISABLED_ only run when a test asks.
    if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_")
      continue()
    endif()
    add_test("${NAME}:${suite}" "${EXE}" "--gtest_filter=${suite}.*")
    set_tests_properties("${NAME}:${suite}" PROPERTIES
      WORKING_DIRECTORY "${WORKDIR}" LABELS "${LABELS}"
      # A suite whose tests are all disabled reports nothing to run.
      SKIP_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
  endif()
endforeach()
