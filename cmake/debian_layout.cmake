# Run by CPack after it has staged the install and before it builds a Debian package
# (CPACK_PRE_BUILD_SCRIPTS): turns the plain install layout into the one Debian's policy asks of a
# package. The manual page is compressed; /usr/share/doc/kestrola holds the licence as a
# machine-readable `copyright` file and the change log as a Debian `changelog.gz`, both made from
# the project's own LICENSE and CHANGELOG.md so that they never drift apart; a lintian override
# says why one of its hints does not apply; the binary loses the sections that only record how it
# was built. Every file written gets a fixed mode, and gzip keeps
# no name or time, so the package stays reproducible.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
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

# CMake lists split at ";" and keep "[...]" together, so the lines of a text file are read with
# those three characters stood in for by control characters, which `restore_text` puts back.
string(ASCII 1 semicolon_stand_in)
string(ASCII 2 open_bracket_stand_in)
string(ASCII 3 close_bracket_stand_in)
function(read_lines path out)
  file(READ "${path}" text)
  string(REPLACE ";" "${semicolon_stand_in}" text "${text}")
  string(REPLACE "[" "${open_bracket_stand_in}" text "${text}")
  string(REPLACE "]" "${close_bracket_stand_in}" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
function(restore_text variable)
  set(text "${${variable}}")
  string(REPLACE "${semicolon_stand_in}" ";" text "${text}")
  string(REPLACE "${open_bracket_stand_in}" "[" text "${text}")
  string(REPLACE "${close_bracket_stand_in}" "]" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# Appends PARAGRAPH, wrapped to 78 columns, to the variable OUT: FIRST before the first line,
# REST before the others.
function(append_wrapped out paragraph first rest)
  string(REGEX MATCHALL "[^ \n]+" words "${paragraph}")
  set(text "${${out}}")
  set(line "${first}")
  set(empty TRUE)
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(empty)
      string(APPEND line "${word}")
      set(empty FALSE)
    elseif(length GREATER 78)
      string(APPEND text "${line}\n")
      set(line "${rest}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(APPEND text "${line}\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# --- Manual pages ---------------------------------------------------------------------------------
file(GLOB_RECURSE pages "${root}/share/man/*.[1-9]")
foreach(page IN LISTS pages)
  gzip_to("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

# --- copyright, from LICENSE ----------------------------------------------------------------------
# LICENSE is the MIT licence in the wording Debian calls "Expat": a "Copyright (c) YEARS HOLDER"
# line, then the terms.
read_lines("${CPACK_KESTROLA_LICENSE_FILE}" licence_lines)
set(holder "")
set(terms "")
set(in_terms FALSE)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holder "${CMAKE_MATCH_1}")
    set(in_terms TRUE)
  elseif(in_terms)
    if(line STREQUAL "")
      string(APPEND terms " .\n")
    else()
      string(APPEND terms " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" terms "${terms}")
restore_text(holder)
restore_text(terms)
if(holder STREQUAL "" OR terms STREQUAL "")
  message(FATAL_ERROR "${CPACK_KESTROLA_LICENSE_FILE}: no \"Copyright (c)\" line followed by terms")
endif()
file(WRITE "${doc_dir}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${holder}
License: Expat

License: Expat
${terms}")
file(CHMOD "${doc_dir}/copyright" PERMISSIONS ${file_mode})
# The copyright file carries the licence; a second copy is what Debian calls an extra licence file.
file(REMOVE "${doc_dir}/LICENSE")

# --- changelog.gz, from CHANGELOG.md --------------------------------------------------------------
# Each "## VERSION - YYYY-MM-DD" section becomes one entry; its paragraphs and list items become
# items, its "### Kind" headings lines of their own. Sections without a version and date (work not
# yet released) are left out.
read_lines("${CPACK_KESTROLA_CHANGELOG_FILE}" changelog_lines)
list(APPEND changelog_lines "## end")
set(changelog "")
set(entry "")
set(paragraph "")
set(paragraph_first "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^#|^- |^$" AND NOT paragraph STREQUAL "" AND NOT entry STREQUAL "")
    append_wrapped(body "${paragraph}" "${paragraph_first}" "    ")
    set(paragraph "")
  endif()
  if(line MATCHES "^## ")
    if(NOT entry STREQUAL "")
      string(APPEND changelog "${entry}\n\n${body}\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
      set(entry "")
    endif()
    if(line MATCHES "^## ([0-9][^ ]*) - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
      set(entry "${CPACK_PACKAGE_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium")
      execute_process(COMMAND env LC_ALL=C TZ=UTC date -R -d "${CMAKE_MATCH_2}"
                      OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
                      COMMAND_ERROR_IS_FATAL ANY)
      set(body "")
    endif()
  elseif(entry STREQUAL "")
  elseif(line MATCHES "^### (.+)$")
    string(APPEND body "\n  ${CMAKE_MATCH_1}:\n")
  elseif(line MATCHES "^- (.*)$")
    set(paragraph "${CMAKE_MATCH_1}")
    set(paragraph_first "  * ")
  elseif(NOT line STREQUAL "")
    if(paragraph STREQUAL "")
      set(paragraph "${line}")
      set(paragraph_first "  * ")
    else()
      string(APPEND paragraph " ${line}")
    endif()
  endif()
endforeach()
if(changelog STREQUAL "")
  message(FATAL_ERROR "${CPACK_KESTROLA_CHANGELOG_FILE}: no \"## VERSION - DATE\" section")
endif()
string(REGEX REPLACE "\n\n\n+" "\n\n" changelog "${changelog}")
restore_text(changelog)
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/changelog" "${changelog}")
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
