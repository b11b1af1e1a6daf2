# The compiler's and linker's defences against memory corruption: a program placed at a random
# address (PIE), stack canaries, checked buffer sizes in C library calls, probes that keep the stack
# from jumping over its guard page, control-flow checks where the CPU has them, relocations made
# read-only after start (full RELRO with immediate binding) and a stack that cannot hold code.
#
# Each flag is added only if this compiler and linker take it, so that builds for other systems and
# compilers keep working; a flag that the builder already passes (Debian's dpkg-buildflags passes
# most of these) is not fought over. Included before the targets are defined.

option(KESTROLA_HARDENING "Build with the compiler's and linker's hardening flags" ON)

if(NOT KESTROLA_HARDENING OR MSVC)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

# Adds `flag` to every compilation if the compiler takes it without a word: clang, for one, only
# warns about a flag for another target, and that warning would fail a -Werror build.
function(kestrola_add_compile_flag flag variable)
  set(CMAKE_REQUIRED_FLAGS -Werror)
  check_cxx_compiler_flag(${flag} ${variable})
  if(${variable})
    add_compile_options(${flag})
  endif()
endfunction()

# The fully static program is made a static PIE by static_linking.cmake instead.
if(NOT KESTROLA_FULLY_STATIC OR WIN32)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # The library is compiled as for a shared library (-fPIC) but only ever linked into programs:
  # nothing can interpose on its functions, so the compiler may inline and call them directly, as
  # in the program itself.
  kestrola_add_compile_flag(-fno-semantic-interposition KESTROLA_COMPILER_HAS_NO_INTERPOSITION)
endif()

# A function with an array is given a canary; a toolchain whose C library lacks the checking
# function needs the flag at the link too (MinGW's libssp), and the link fails otherwise.
set(CMAKE_REQUIRED_FLAGS "-fstack-protector-strong -Werror")
set(CMAKE_REQUIRED_LINK_OPTIONS -fstack-protector-strong)
check_cxx_source_compiles([[
  #include <cstring>
  int main(int argc, char** argv) {
    char buffer[64];
    std::strncpy(buffer, argv[0], sizeof buffer - 1);
    return buffer[argc] == 'x';
  }]] KESTROLA_COMPILER_HAS_STACK_PROTECTOR)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(KESTROLA_COMPILER_HAS_STACK_PROTECTOR)
  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong)
endif()

# Windows probes every large stack allocation itself (__chkstk); MinGW's g++ 12 also takes the flag
# and then fails inside the compiler on code with SEH unwinding.
if(NOT WIN32)
  kestrola_add_compile_flag(-fstack-clash-protection KESTROLA_COMPILER_HAS_STACK_CLASH_PROTECTION)
endif()

# Indirect-branch tracking and shadow stacks on x86-64 (-fcf-protection), branch target
# identification and return-address signing on 64-bit Arm: each compiler takes its own target's.
kestrola_add_compile_flag(-fcf-protection KESTROLA_COMPILER_HAS_CF_PROTECTION)
kestrola_add_compile_flag(-mbranch-protection=standard KESTROLA_COMPILER_HAS_BRANCH_PROTECTION)

# The checks need the optimiser (without it the C library warns and checks nothing) and would
# only duplicate a sanitizer's. Level 3 also checks sizes known only at run time; a C library that
# knows only level 2 applies that. A level the builder chose stays.
string(TOUPPER "${CMAKE_BUILD_TYPE}" kestrola_build_type)
if(NOT KESTROLA_SANITIZE
   AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${kestrola_build_type}} $ENV{CPPFLAGS}"
           MATCHES "_FORTIFY_SOURCE")
  set(CMAKE_REQUIRED_FLAGS "-O2 -Werror")
  set(CMAKE_REQUIRED_DEFINITIONS -D_FORTIFY_SOURCE=3)
  check_cxx_source_compiles([[
    #include <cstring>
    int main(int argc, char** argv) {
      char buffer[64];
      std::memcpy(buffer, argv[0], static_cast<unsigned>(argc) % sizeof buffer);
      return buffer[0];
    }]] KESTROLA_COMPILER_HAS_FORTIFY_SOURCE)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_DEFINITIONS)
  if(KESTROLA_COMPILER_HAS_FORTIFY_SOURCE)
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=3>)
  endif()
endif()

foreach(flag relro now noexecstack)
  check_linker_flag(CXX "LINKER:-z,${flag}" KESTROLA_LINKER_HAS_Z_${flag})
  if(KESTROLA_LINKER_HAS_Z_${flag})
    add_link_options("LINKER:-z,${flag}")
  endif()
endforeach()
