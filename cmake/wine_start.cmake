# cmake -DWINE=<launch command, commas between its words> -DWINESERVER=... -DPREFIX=...
#       -P wine_start.cmake
# Starts a wineserver that stays for a minute after its last program, and with it Wine's own
# services (services.exe, plugplay.exe, rpcss.exe ...), making the prefix first if it is new (the
# first time takes a while: Wine sets up its registry and system folders). Their output goes to a
# file: the services stay as long as the server, and had the first test started them, they would
# hold that test's output pipes, and ctest would wait for the server to go before the test ended.
string(REPLACE "," ";" WINE "${WINE}")
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
file(MAKE_DIRECTORY ${PREFIX})
set(log ${PREFIX}/../wine-start.log)
# A server left from an earlier run (it lingers for a minute) would refuse a second one: the prefix
# is this build's own, so whatever runs in it is ours to stop.
execute_process(COMMAND ${WINESERVER} -k OUTPUT_FILE ${log} ERROR_FILE ${log} INPUT_FILE /dev/null)
execute_process(COMMAND ${WINESERVER} -w OUTPUT_FILE ${log} ERROR_FILE ${log} INPUT_FILE /dev/null)
execute_process(COMMAND ${WINESERVER} -p60 RESULT_VARIABLE status
                OUTPUT_FILE ${log} ERROR_FILE ${log} INPUT_FILE /dev/null)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineserver -p60 failed (${status}), see ${log}")
endif()
execute_process(COMMAND ${WINE} wineboot --init RESULT_VARIABLE status
                OUTPUT_FILE ${log} ERROR_FILE ${log} INPUT_FILE /dev/null)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineboot --init failed (${status}), see ${log}")
endif()
