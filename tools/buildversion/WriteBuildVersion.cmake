# Writes the build number (the commit count of the checkout) to the text
# asset Zorvane/buildVersion. Without git or its history the number is 0,
# said once. The file is rewritten only when the number changes, so an
# unchanged checkout rebuilds nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P WriteBuildVersion.cmake
set(count "")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-list --count HEAD
                  OUTPUT_VARIABLE count ERROR_QUIET RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT count MATCHES "^[0-9]+$")
    set(count "")
  endif()
endif()
if(count STREQUAL "")
  message(STATUS "buildVersion: no git history in ${SOURCE_DIR}; the build number is 0")
  set(count 0)
endif()
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL "${count}\n")
  file(WRITE "${OUTPUT}" "${count}\n")
endif()
