# Install rules and the Debian package.
#
#   cmake --install build --prefix P   lays out P/bin, P/share/man/man6, P/share/doc/tavi-on
#   cpack -G DEB   (in the build directory) makes tavi-on_<version>_<arch>.deb
#
# The programs, the man pages (section 6, with the version filled in) and, in the
# documentation folder, the README and the samples of docs/samples (a configuration,
# a hint file, launch recipes). The question key stays a build setting: a package
# built with -DTAVI_QUESTION_KEY=... carries programs that use that key.
include(GNUInstallDirs)

install(TARGETS tavi-on qmaker tavi-league RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(page tavi-on.6 qmaker.6 tavi-league.6)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()

set(TAVI_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavi-on)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TAVI_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/samples/tavi.cfg
              ${PROJECT_SOURCE_DIR}/docs/samples/StatHint.txt
              ${PROJECT_SOURCE_DIR}/docs/samples/launch-recipes.txt
        DESTINATION ${TAVI_DOC_DIR}/samples)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/docs/samples/door32-socket.sh
        DESTINATION ${TAVI_DOC_DIR}/samples)

set(TAVI_PACKAGE_MAINTAINER "TAVI-ON-GO maintainers <maintainers@tavi-on-go.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME tavi-on)
set(CPACK_PACKAGE_VENDOR "TAVI-ON-GO")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "card game door for bulletin board systems")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "TAVI-ON-GO is a single-player card game run as a BBS door: the BBS starts\n"
    "tavi-on for one caller with a drop file and the caller's line (serial port,\n"
    "inherited telnet socket or standard input/output). Several nodes share one\n"
    "data directory. qmaker edits the bonus questions at the local console.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the package's programs without their debugging symbols
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVI_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
include(CPack)
