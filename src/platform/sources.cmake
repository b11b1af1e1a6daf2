# The one folder that talks to the operating system: each interface has one implementation file per
# platform, and the build picks the set. KESTROLA_PLATFORM_MAIN is the program's entry point, and
# KESTROLA_PLATFORM_INCLUDE_DIR holds the headers of constants that differ between platforms.
if(WIN32)
  set(KESTROLA_PLATFORM_INCLUDE_DIR src/platform/win32)
  set(KESTROLA_PLATFORM_SOURCES
    src/platform/file_descriptor_win32.cc
    src/platform/file_system_win32.cc
    src/platform/os_error_win32.cc
    src/platform/process_win32.cc
  )
  set(KESTROLA_PLATFORM_MAIN src/platform/main_win32.cc)
else()
  set(KESTROLA_PLATFORM_INCLUDE_DIR src/platform/posix)
  set(KESTROLA_PLATFORM_SOURCES
    src/platform/file_descriptor_posix.cc
    src/platform/file_system_posix.cc
    src/platform/os_error_posix.cc
    src/platform/process_posix.cc
  )
  set(KESTROLA_PLATFORM_MAIN src/main.cc)
endif()
# Plain code that only Windows needs, built everywhere so that its tests run everywhere.
list(APPEND KESTROLA_PLATFORM_SOURCES src/platform/wide_text.cc)

include(${CMAKE_CURRENT_LIST_DIR}/confinement.cmake)
