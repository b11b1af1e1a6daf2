# Cross build for 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# arm64 libraries installed through multiarch (dpkg --add-architecture arm64; zlib1g-dev:arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch keeps the arm64 libraries in /usr/lib/aarch64-linux-gnu beside the host's own, so the
# search is steered by the library architecture rather than by a separate root.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Lets ctest and custom commands run the programs this build makes (user-mode emulation; the arm64
# C library that zlib1g:arm64 brings in serves a dynamically linked build).
find_program(KESTROLA_QEMU_AARCH64 qemu-aarch64)
if(KESTROLA_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROLA_QEMU_AARCH64})
endif()
