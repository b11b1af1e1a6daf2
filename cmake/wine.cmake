# Runs the Windows build's programs on Linux under Wine: its tests through
# CMAKE_CROSSCOMPILING_EMULATOR, with a Wine prefix of their own inside the build folder.
#
# - WINEDEBUG=-all keeps Wine's own diagnostics out of the standard error the tests compare.
# - LC_ALL=C.UTF-8: Wine turns the arguments' bytes into UTF-16 by the locale's character set; in
#   the C locale a name such as 文档.inv would arrive garbled.
# - A cold wineserver costs about 3 seconds per process started, a running one a tenth of that: the
#   `wine` test fixture starts one for the test run and stops it afterwards (it also goes by itself
#   a minute after its last program).
find_program(KESTROLA_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(KESTROLA_WINE NAMES wine64 wine)
find_program(KESTROLA_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/lib64/wine)
if(NOT KESTROLA_WINE OR NOT KESTROLA_WINESERVER)
  message(STATUS "Wine not found: the Windows build's tests cannot run here")
  return()
endif()

# Debian's Wine has no preloader to hold the low addresses it needs before anything else is mapped:
# with address randomisation the kernel now and then puts the loader's heap over the fixed page of
# shared user data (0x7ffe0000), and Wine ends with status 1 before the program runs, its message
# hidden by WINEDEBUG=-all. Without randomisation the heap stays beside the loader.
find_program(KESTROLA_SETARCH setarch)
set(KESTROLA_WINE_LAUNCH ${KESTROLA_WINE})
if(KESTROLA_SETARCH)
  set(KESTROLA_WINE_LAUNCH ${KESTROLA_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} --addr-no-randomize
                           ${KESTROLA_WINE})
endif()

set(KESTROLA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(KESTROLA_WINE_ENVIRONMENT WINEPREFIX=${KESTROLA_WINE_PREFIX} WINEDEBUG=-all LC_ALL=C.UTF-8)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${KESTROLA_WINE_ENVIRONMENT}
                                    ${KESTROLA_WINE_LAUNCH})
endif()
set(KESTROLA_TEST_FIXTURE wine)

# Called from tests/CMakeLists.txt once the tests exist.
function(kestrola_add_wine_fixture)
  # The launch command travels as one argument, its words separated by commas.
  string(REPLACE ";" "," launch "${KESTROLA_WINE_LAUNCH}")
  add_test(NAME wine.start
           COMMAND ${CMAKE_COMMAND} -DWINE=${launch} -DWINESERVER=${KESTROLA_WINESERVER}
                   -DPREFIX=${KESTROLA_WINE_PREFIX} -P ${PROJECT_SOURCE_DIR}/cmake/wine_start.cmake)
  add_test(NAME wine.stop COMMAND ${CMAKE_COMMAND} -E env ${KESTROLA_WINE_ENVIRONMENT}
                                  ${KESTROLA_WINESERVER} -k)
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()
