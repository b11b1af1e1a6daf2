# Sanitizer builds. KESTROLA_SANITIZE is the one switch: the list handed to -fsanitize= (the asan
# and fuzz presets set it), and everything that differs in such a build is decided from it here
# and where it is read: the sanitizer run-times read files and start threads, so the process goes
# unconfined (confinement.cmake); they interpose on the C++ run-time, so that stays shared
# (static_linking.cmake); they check what _FORTIFY_SOURCE would (hardening.cmake); and the
# end-to-end tests learn it from the build (tests/CMakeLists.txt). Included before the targets.

set(KESTROLA_SANITIZE "" CACHE STRING
    "Build with these sanitizers, as listed for -fsanitize= (e.g. address,undefined); empty: none")

# Flags that bring a sanitizer in behind the option's back would leave the decisions above wrong.
if(NOT KESTROLA_SANITIZE AND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
  message(FATAL_ERROR "Sanitizers are chosen with -DKESTROLA_SANITIZE=<list>, not through "
                      "CMAKE_CXX_FLAGS or CMAKE_EXE_LINKER_FLAGS")
endif()

if(KESTROLA_SANITIZE)
  # Everything in C++; the two C files are test helpers, not the program. The first report ends
  # the run, with frames that name every caller.
  set(kestrola_sanitize_options -fsanitize=${KESTROLA_SANITIZE} -fno-sanitize-recover=all
                                -fno-omit-frame-pointer)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${kestrola_sanitize_options}>")
  add_link_options(-fsanitize=${KESTROLA_SANITIZE})
endif()
