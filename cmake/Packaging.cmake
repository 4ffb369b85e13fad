# Install rules and the Debian package.
#
#   cmake --install build --prefix P   lays out P/games, P/share/man/man6, P/share/doc/tavi-on
#   cpack -G DEB   (in the build directory) makes tavi-on_<version>_<arch>.deb
#
# The programs (the door, qmaker and tavi-league, in games/, where Debian's policy puts games: /usr/games from the package),
# the man pages (section 6, the version filled in, compressed with gzip -9n) and, in the
# documentation folder, the README, the sysop's and the league guides, the copyright file, the changelog and the samples of
# docs/samples (a configuration, a hint file, launch recipes). The package also holds
# what only a system install has (component "system", left out of cmake --install): the
# data directory /var/games/tavi-on, made group-writable and setgid for the group
# tavi-on by its postinst, and the log rotation rule /etc/logrotate.d/tavi-on, a conffile.
# The question key stays a build setting: a package built with -DTAVI_QUESTION_KEY=...
# carries programs that use that key. A build with crash points is never packaged.
include(GNUInstallDirs)

set(TAVI_INSTALL_PROGRAMDIR games CACHE STRING
    "Where the programs go under the installation prefix (games: /usr/games in the package)")
install(TARGETS tavi-on qmaker tavi-league RUNTIME DESTINATION ${TAVI_INSTALL_PROGRAMDIR})

set(TAVI_PACKAGE_MAINTAINER "TAVI-ON-GO maintainers <maintainers@tavi-on-go.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

# Compressed as Debian wants them: gzip -9n (no name, no time stamp inside).
function(tavi_gzip source target)
  add_custom_command(OUTPUT ${target}
                     COMMAND gzip -9n -c ${source} > ${target}
                     DEPENDS ${source} VERBATIM)
endfunction()

# The date of the man pages and of the changelog: the day the build is configured, in UTC
# (SOURCE_DATE_EPOCH, when set, fixes it, so a rebuild gives the same files).
string(TIMESTAMP TAVI_MANUAL_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TAVI_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(TAVI_MAN_PAGES)
foreach(page tavi-on.6 qmaker.6 tavi-league.6)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  tavi_gzip(${PROJECT_BINARY_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz)
  list(APPEND TAVI_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${page}.gz)
endforeach()
install(FILES ${TAVI_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The changelog of a native package (its own upstream): changelog.gz.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
tavi_gzip(${PROJECT_BINARY_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_target(compressed_documents ALL DEPENDS ${TAVI_MAN_PAGES}
                                                   ${PROJECT_BINARY_DIR}/debian/changelog.gz)

set(TAVI_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavi-on)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/docs/SYSOP.md
              ${PROJECT_SOURCE_DIR}/docs/LEAGUE.md
              ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
              ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${TAVI_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/samples/tavi.cfg
              ${PROJECT_SOURCE_DIR}/docs/samples/StatHint.txt
              ${PROJECT_SOURCE_DIR}/docs/samples/launch-recipes.txt
        DESTINATION ${TAVI_DOC_DIR}/samples)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/docs/samples/door32-socket.sh
        DESTINATION ${TAVI_DOC_DIR}/samples)

# Only in the package: paths outside the prefix that cmake --install must not touch.
install(DIRECTORY DESTINATION /var/games/tavi-on COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/logrotate DESTINATION /etc/logrotate.d
        RENAME tavi-on COMPONENT system EXCLUDE_FROM_ALL)
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "/etc/logrotate.d/tavi-on\n")

set(CPACK_PACKAGE_NAME tavi-on)
set(CPACK_PACKAGE_VENDOR "TAVI-ON-GO")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "card game door for bulletin board systems")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "TAVI-ON-GO is a single-player card game run as a BBS door: the BBS starts\n"
    "tavi-on for one caller with a drop file and the caller's line (serial port,\n"
    "inherited telnet socket or standard input/output). Several nodes share one\n"
    "data directory. qmaker edits the bonus questions at the local console.\n"
    "tavi-league plays an InterBBS league: each board sends its month's standings,\n"
    "signed, to the league's hub over its FTN mailer (binkd), and shows the\n"
    "league's table the hub sends back.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the package's programs without their debugging symbols
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVI_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)  # the postinst's addgroup; merged with shlibdeps
# The league's packets travel over an FTN mailer; binkd is the one its guide sets up.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS binkd)
# The speaker loads libasound itself (dlopen) when a tune must be heard, and the terminal
# console loads libncursesw (with its libtinfo) only when a console is attached, so
# dpkg-shlibdeps cannot see them: the packages that have the libraries are named here.
foreach(loaded "${ALSA_LIBDIR}/libasound.so.2" "${NCURSESW_LIBDIR}/libncursesw.so.6")
  file(REAL_PATH "${loaded}" tavi_loaded_library)
  # A library under /usr/lib may be the package's /lib one (a merged /usr): asked both ways.
  string(REGEX REPLACE "^/usr/" "/" tavi_loaded_unmerged "${tavi_loaded_library}")
  execute_process(COMMAND dpkg-query -S "${tavi_loaded_library}" "${tavi_loaded_unmerged}"
                  OUTPUT_VARIABLE tavi_loaded_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^:,]+" tavi_loaded_package "${tavi_loaded_owner}")
  if(tavi_loaded_package)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${tavi_loaded_package}")
  endif()
endforeach()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postinst
                                       ${PROJECT_BINARY_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# One package holding both components: the default one and "system".
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified system)
if(TAVI_CRASH_POINTS)
  # A program with crash points kills itself when TAVI_CRASH_AT says so: never shipped.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/RefuseCrashPoints.cmake)
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
