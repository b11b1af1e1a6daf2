# The confinement of the process once its input is open: one implementation per system. Sanitizer
# run-time libraries read files and start threads at exit, so sanitized builds go without.
option(KESTROLA_CONFINEMENT "Confine the process once its input is open (where the system can)" ON)
if(NOT KESTROLA_CONFINEMENT OR KESTROLA_SANITIZE)
  set(KESTROLA_CONFINEMENT_SOURCE src/platform/confinement_none.cc)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(KESTROLA_CONFINEMENT_SOURCE src/platform/confinement_seccomp.cc)
elseif(CMAKE_SYSTEM_NAME STREQUAL "FreeBSD")
  set(KESTROLA_CONFINEMENT_SOURCE src/platform/confinement_capsicum.cc)
elseif(CMAKE_SYSTEM_NAME STREQUAL "OpenBSD")
  set(KESTROLA_CONFINEMENT_SOURCE src/platform/confinement_pledge.cc)
else()
  set(KESTROLA_CONFINEMENT_SOURCE src/platform/confinement_none.cc)
endif()
# loaded_code.cc: the rule of what is confined, built everywhere so that its tests run everywhere;
# loaded_code_elf.cc: the facts it decides from, read where a confinement asks for them.
list(APPEND KESTROLA_PLATFORM_SOURCES src/platform/loaded_code.cc ${KESTROLA_CONFINEMENT_SOURCE})
if(NOT KESTROLA_CONFINEMENT_SOURCE MATCHES "_none\\.cc$")
  list(APPEND KESTROLA_PLATFORM_SOURCES src/platform/loaded_code_elf.cc)
endif()
