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
# confinement.cc: the tools under which every system's confinement stays out of the way.
list(APPEND KESTROLA_PLATFORM_SOURCES src/platform/confinement.cc ${KESTROLA_CONFINEMENT_SOURCE})
