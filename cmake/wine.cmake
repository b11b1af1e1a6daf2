# Runs the Windows build's programs on Linux under Wine: its tests through
# CMAKE_CROSSCOMPILING_EMULATOR, with a Wine prefix of their own inside the build folder.
# tests/support/wine.sh starts Wine (and says how and why); the release tests use it too.
#
# A cold wineserver costs about 3 seconds per process started, a running one a tenth of that: the
# `wine` test fixture starts one for the test run and stops it afterwards (it also goes by itself a
# minute after its last program).
set(KESTROLA_WINE_LAUNCHER ${PROJECT_SOURCE_DIR}/tests/support/wine.sh)
execute_process(COMMAND ${KESTROLA_WINE_LAUNCHER} found RESULT_VARIABLE wine_missing
                OUTPUT_QUIET ERROR_QUIET)
if(wine_missing)
  message(STATUS "Wine not found: the Windows build's tests cannot run here")
  return()
endif()

set(KESTROLA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROLA_WINE_LAUNCHER} run ${KESTROLA_WINE_PREFIX})
endif()
set(KESTROLA_TEST_FIXTURE wine)

# Called from tests/CMakeLists.txt once the tests exist.
function(kestrola_add_wine_fixture)
  add_test(NAME wine.start COMMAND ${KESTROLA_WINE_LAUNCHER} start ${KESTROLA_WINE_PREFIX})
  add_test(NAME wine.stop COMMAND ${KESTROLA_WINE_LAUNCHER} stop ${KESTROLA_WINE_PREFIX})
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()
