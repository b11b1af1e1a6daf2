# The one folder that talks to the operating system: each interface has one implementation file per
# platform, and the build picks the set.
set(KESTROLA_PLATFORM_SOURCES
  src/platform/file_descriptor_posix.cc
  src/platform/file_system_posix.cc
  src/platform/os_error_posix.cc
  src/platform/process_posix.cc
)
