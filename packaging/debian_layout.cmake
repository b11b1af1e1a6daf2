# Run by CPack after it has staged the install and before it builds a Debian package
# (CPACK_PRE_BUILD_SCRIPTS): turns the plain install layout into the one Debian's policy asks of a
# package. The manual page is compressed; /usr/share/doc/kestrola holds the licence as a
# machine-readable `copyright` file and the change log as a Debian `changelog.gz`, both written by
# debian_docs.py from the project's own LICENSE and CHANGELOG.md; a lintian override says why one
# of its hints does not apply; the binary loses the sections that only record how it was built.
# Every file written gets a fixed mode, and gzip keeps no name or time, so the package stays
# reproducible.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# Without dpkg-shlibdeps CPack would write the package with no Depends field at all, saying so only
# in passing, and apt would install it where zlib or the C++ library is missing. CPack looks for it
# under this same name, and finds what is found here.
find_program(SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
if(CPACK_DEBIAN_PACKAGE_SHLIBDEPS AND NOT SHLIBDEPS_EXECUTABLE)
  message(FATAL_ERROR "dpkg-shlibdeps is missing: install dpkg-dev, whose dpkg-shlibdeps works out "
                      "the package's dependencies (its Depends field) from the libraries it links")
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc_dir "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

function(gzip_to source destination)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${destination}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source}: ${status}")
  endif()
  file(CHMOD "${destination}" PERMISSIONS ${file_mode})
endfunction()

# Runs packaging/debian_docs.py, which writes the document DOCUMENT made from SOURCE to DESTINATION.
function(write_debian_document document source destination)
  if(NOT CPACK_KESTROLA_PYTHON)
    message(FATAL_ERROR "No Python found when the build was configured: the Debian package's "
                        "${document} file is made by ${CPACK_KESTROLA_DEBIAN_DOCS}")
  endif()
  execute_process(COMMAND "${CPACK_KESTROLA_PYTHON}" "${CPACK_KESTROLA_DEBIAN_DOCS}" ${document}
                          "${source}" "${CPACK_PACKAGE_NAME}" "${CPACK_PACKAGE_CONTACT}"
                  OUTPUT_FILE "${destination}" COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${destination}" PERMISSIONS ${file_mode})
endfunction()

# --- Manual pages ---------------------------------------------------------------------------------
file(GLOB_RECURSE pages "${root}/share/man/*.[1-9]")
foreach(page IN LISTS pages)
  gzip_to("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

# --- copyright, from LICENSE, and changelog.gz, from CHANGELOG.md ---------------------------------
write_debian_document(copyright "${CPACK_KESTROLA_LICENSE_FILE}" "${doc_dir}/copyright")
# The copyright file carries the licence; a second copy is what Debian calls an extra licence file.
file(REMOVE "${doc_dir}/LICENSE")
write_debian_document(changelog "${CPACK_KESTROLA_CHANGELOG_FILE}"
                      "${CPACK_TEMPORARY_DIRECTORY}/changelog")
gzip_to("${CPACK_TEMPORARY_DIRECTORY}/changelog" "${doc_dir}/changelog.gz")
file(REMOVE "${CPACK_TEMPORARY_DIRECTORY}/changelog")

# --- lintian overrides ----------------------------------------------------------------------------
# Each with the reason it does not apply, for whoever runs lintian on the package.
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(WRITE "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
"# Built with -D_FORTIFY_SOURCE=2 from dpkg-buildflags, but no call in the program copies into or
# reads into a buffer whose size the compiler can see (every buffer is reached through a pointer
# handed in from elsewhere), so no checked variant (__*_chk) is ever chosen and lintian, which looks
# for those, cannot tell.
${CPACK_PACKAGE_NAME}: hardening-no-fortify-functions [usr/bin/${CPACK_PACKAGE_NAME}]
")
file(CHMOD "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}" PERMISSIONS ${file_mode})

# --- The program ----------------------------------------------------------------------------------
# CPack has stripped the symbols; what dh_strip also drops is the compiler's .comment note.
file(GLOB programs "${root}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_KESTROLA_STRIP}" --remove-section=.comment
                          --remove-section=.note "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
