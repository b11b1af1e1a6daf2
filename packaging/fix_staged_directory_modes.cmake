# Run by CPack after it has staged the install and before it builds the package
# (CPACK_PRE_BUILD_SCRIPTS). The directories on the way to the install destinations (usr/, usr/bin/,
# usr/share/man/...) were created with the builder's umask, which neither the install nor CPack
# corrects; give each the mode of a system directory so that the package does not depend on it.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  endif()
endforeach()
