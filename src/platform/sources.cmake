# The one folder that talks to the operating system: each interface has one implementation file per
# platform, and the build picks the set.
if(WIN32)
  set(KESTROLA_PLATFORM_SOURCES
    src/platform/file_descriptor_win32.cc
    src/platform/file_system_win32.cc
    src/platform/os_error_win32.cc
    src/platform/process_win32.cc
  )
else()
  set(KESTROLA_PLATFORM_SOURCES
    src/platform/file_descriptor_posix.cc
    src/platform/file_system_posix.cc
    src/platform/os_error_posix.cc
    src/platform/process_posix.cc
  )
endif()
# MinGW-w64's stack protector without libssp's start-up cost (see the file); the Microsoft
# compiler has its own. Its random number generator is bcrypt.dll's.
if(MINGW)
  list(APPEND KESTROLA_PLATFORM_SOURCES src/platform/stack_protector_mingw.cc)
  set(KESTROLA_PLATFORM_LIBRARIES bcrypt)
endif()
# What the platforms' C libraries offer alike (process.cc), and plain code that only Windows needs,
# built everywhere so that its tests run everywhere (wide_text.cc).
list(APPEND KESTROLA_PLATFORM_SOURCES src/platform/process.cc src/platform/wide_text.cc)

include(${CMAKE_CURRENT_LIST_DIR}/confinement.cmake)
