# How much of its run-time the program carries: every decision about linking statically is here.
# Included after hardening.cmake, whose position-independent code this completes, and before the
# targets are defined; kestrola_link_program() then links the program itself.

# A fully static program starts fastest of all (no dynamic loader) and uses the least memory, but
# packages that list the shared libraries a program needs want it dynamic, hence off by default.
option(KESTROLA_FULLY_STATIC "Link the C library and zlib into the program too" OFF)

if(KESTROLA_FULLY_STATIC)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()

include(CheckLinkerFlag)

# The option that links everything statically. With the hardening flags, the fully static program
# is a static PIE when the toolchain can make one: it relocates itself at start, and CMake's own PIE
# link flags (hardening.cmake leaves them out of such a build) would make it dynamic again.
set(KESTROLA_STATIC_LINK_OPTION -static)
if(KESTROLA_FULLY_STATIC AND KESTROLA_HARDENING AND NOT WIN32 AND NOT MSVC)
  check_linker_flag(CXX -static-pie KESTROLA_LINKER_HAS_STATIC_PIE)
  if(KESTROLA_LINKER_HAS_STATIC_PIE)
    set(KESTROLA_STATIC_LINK_OPTION -static-pie)
    add_compile_options(-fPIE)
  endif()
endif()

# Links `program` as the option above says, and otherwise with the C++ run-time and libgcc inside:
# git starts the program once per blob, and with libstdc++ linked dynamically the loader resolving
# its symbols was most of the work of converting a small file, and its pages most of the memory.
# Sanitizer run-times must interpose on the C++ run-time, so those builds keep it shared. The flags
# are the GNU drivers'; a compiler that refuses them (Apple's clang, MSVC) links its usual way.
function(kestrola_link_program program)
  if(KESTROLA_SANITIZE OR MSVC)
    return()
  endif()
  if(KESTROLA_FULLY_STATIC)
    target_link_options(${program} PRIVATE ${KESTROLA_STATIC_LINK_OPTION})
  else()
    check_linker_flag(CXX "-static-libstdc++" KESTROLA_LINKER_HAS_STATIC_LIBSTDCXX)
    check_linker_flag(CXX "-static-libgcc" KESTROLA_LINKER_HAS_STATIC_LIBGCC)
    if(KESTROLA_LINKER_HAS_STATIC_LIBSTDCXX AND KESTROLA_LINKER_HAS_STATIC_LIBGCC)
      target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
  # Drops the parts of the static C++ runtime the program never calls. Without it, the COW string
  # instantiations pull in std::random_device, whose use of arc4random alone made the program need
  # glibc 2.36.
  check_linker_flag(CXX "-Wl,--gc-sections" KESTROLA_LINKER_HAS_GC_SECTIONS)
  if(KESTROLA_LINKER_HAS_GC_SECTIONS)
    target_link_options(${program} PRIVATE -Wl,--gc-sections)
  endif()
endfunction()
