# What a user installs: the install layout, the Debian package, and the dist target that makes every
# release file (packaging/dist.sh) with the checks of them.

include(GNUInstallDirs)

if(SKBUILD)
  # A wheel (pyproject.toml): the program among its scripts, which pip copies as they are into the
  # environment's bin/ (Scripts\ on Windows), and the manual page among its data, which pip puts
  # below the environment's prefix. The licence goes into the wheel's metadata.
  install(TARGETS kestrola RUNTIME DESTINATION ${SKBUILD_SCRIPTS_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/kestrola.1
          DESTINATION ${SKBUILD_DATA_DIR}/${CMAKE_INSTALL_MANDIR}/man1)
else()
  # Relative destinations only: `cmake --install --prefix` and CPack both move the tree as a whole.
  install(TARGETS kestrola RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/kestrola.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# `cpack -G DEB` in the build directory. The package is reproducible: with SOURCE_DATE_EPOCH set in
# the environment, every timestamp in it is that time, and every directory has mode 755 whatever
# the umask, so two builds of one tree give equal bytes.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Who answers for the package: Debian's Maintainer field, and the contact in its copyright file.
set(KESTROLA_PACKAGE_CONTACT "kestrola developers <kestrola@users.noreply.github.com>"
    CACHE STRING "Name and mail address of the package's maintainer")
set(CPACK_PACKAGE_CONTACT "${KESTROLA_PACKAGE_CONTACT}")
# Debian's synopsis is a noun phrase without an article.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "git textconv utility for Sphinx object inventory files")
set(CPACK_PACKAGE_DESCRIPTION [[
kestrola writes a Sphinx objects.inv file as plain text. Set up as the
textconv program of a git diff driver, it makes a change to an inventory
file show as readable lines in git diff, git log -p and git show instead
of a change to a compressed binary file.]])
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The Debian layout first: it adds directories whose modes the second script then fixes.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_layout.cmake
                            ${CMAKE_CURRENT_LIST_DIR}/fix_staged_directory_modes.cmake)
# The copyright and changelog files are made by debian_docs.py.
find_package(Python3 COMPONENTS Interpreter)
set(CPACK_KESTROLA_PYTHON ${Python3_EXECUTABLE})
set(CPACK_KESTROLA_DEBIAN_DOCS ${CMAKE_CURRENT_LIST_DIR}/debian_docs.py)
set(CPACK_KESTROLA_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_KESTROLA_CHANGELOG_FILE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set(CPACK_KESTROLA_STRIP ${CMAKE_STRIP})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The package ships a program, not its debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is worked out by dpkg-shlibdeps from the libraries the binary really links (libc, zlib,
# the C++ runtime), with the versions this build needs; without it (dpkg-dev), debian_layout.cmake
# stops the package's build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# `cmake --build <dir> --target dist` (or `cmake --workflow --preset dist`): the release files this
# system makes (packaging/release_targets.py, the one list of them; on Linux the archives for Linux
# and Windows, the Debian package, their Python wheels and the sdist; on macOS the universal2
# archive and its wheel), with their SHA256SUMS, written into KESTROLA_DIST_DIR, which holds nothing
# else. packaging/dist.sh builds each target in a folder of its own below KESTROLA_DIST_WORK_DIR
# with its own preset and tool chain, whatever this build is configured with.
set(KESTROLA_DIST_DIR "${PROJECT_BINARY_DIR}/dist" CACHE PATH
    "Where the dist target writes the release files and their SHA256SUMS")
set(KESTROLA_DIST_WORK_DIR "${PROJECT_BINARY_DIR}/dist-work" CACHE PATH
    "Where the dist target configures and builds each release target")
add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -E env KESTROLA_VERSION=${PROJECT_VERSION}
          bash ${PROJECT_SOURCE_DIR}/packaging/dist.sh --out ${KESTROLA_DIST_DIR}
          --work ${KESTROLA_DIST_WORK_DIR}
  COMMENT "Release files and SHA256SUMS in ${KESTROLA_DIST_DIR}"
  USES_TERMINAL
  VERBATIM)

# Checks of what the dist target made, compared with this build's program: off by default, as
# they need the release files and the cross tools. Each runs every test class of its script, as
# many as the release targets of this system give.
option(KESTROLA_DIST_TESTS "Register the tests of the dist target's artifacts (label dist)" OFF)
if(KESTROLA_DIST_TESTS)
  enable_testing()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(dist_arguments --binary $<TARGET_FILE:kestrola> --dist-dir ${KESTROLA_DIST_DIR})
  # The archives, the Debian package (and that its build fails where it would lack its
  # dependencies) and SHA256SUMS.
  add_test(NAME dist.artifacts
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/dist/dist_test.py
                   ${dist_arguments} --work-dir ${KESTROLA_DIST_WORK_DIR})
  # The wheels and the sdist as pip installs them; building the sdist compiles the program again.
  add_test(NAME dist.python
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/dist/wheel_test.py
                   ${dist_arguments})
  # Builds everything once more, elsewhere.
  add_test(NAME dist.reproducible
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/dist/reproducible_test.py
                   ${dist_arguments})
  # What the build says reaches the checks as it reaches the end-to-end tests: the version the
  # artifacts carry (and the second build in dist.reproducible is handed on), and what starts Wine.
  set(dist_environment PYTHONDONTWRITEBYTECODE=1 KESTROLA_VERSION=${PROJECT_VERSION}
                       KESTROLA_WINE_LAUNCHER=${PROJECT_SOURCE_DIR}/tests/support/wine.sh)
  set_tests_properties(dist.artifacts dist.python dist.reproducible PROPERTIES
                       LABELS dist ENVIRONMENT "${dist_environment}" SKIP_RETURN_CODE 77)
  set_tests_properties(dist.python PROPERTIES TIMEOUT 1500)
  set_tests_properties(dist.reproducible PROPERTIES TIMEOUT 3000)
endif()
