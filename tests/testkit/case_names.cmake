# Checks CTest's list of cases in the build folder BUILD with the ctest
# program CTEST: every case has a readable name, and the list is the same
# each time it is made. A case known by its index alone ("/3"), or one whose
# parameter is printed into its name (as bytes: "40-byte object <...>", which
# holds memory contents that change from run to run), fails the check.
foreach(run first second)
  execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${BUILD}
                  OUTPUT_VARIABLE listing_${run} ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest -N failed (${status}):\n${errors}")
  endif()
endforeach()
if(NOT listing_first STREQUAL listing_second)
  message(FATAL_ERROR "two listings of the cases differ:\n${listing_first}\n--- and ---\n${listing_second}")
endif()

string(REPLACE ";" "\\;" listing "${listing_first}")
string(REPLACE "\n" ";" lines "${listing}")
set(bad "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *Test +#[0-9]+: (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  if(name MATCHES "-byte object|GetParam\\(\\)|/[0-9]+$| $")
    string(APPEND bad "  ${name}\n")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N listed no case:\n${listing_first}")
endif()
if(NOT bad STREQUAL "")
  message(FATAL_ERROR "cases without a readable name (give the table a name generator):\n${bad}")
endif()
message(STATUS "${count} cases, each with a readable name")
