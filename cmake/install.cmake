# Installation (cmake --install, prefix from CMAKE_INSTALL_PREFIX) and the
# Debian package (cpack -G DEB): nuruka, its UTF-8 companion nuruka-utf8,
# nuruka-odds and the manual pages nuruka(1) and nuruka-odds(1).
include(GNUInstallDirs)

install(TARGETS nuruka nuruka-odds RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET nuruka-utf8)
  install(TARGETS nuruka-utf8 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The copyright file Debian's policy asks for in /usr/share/doc/nuruka, in
# its machine-readable format, with the text of LICENSE: each line indented
# by one blank, an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE NURUKA_LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX REPLACE "\n$" "" NURUKA_LICENSE_TEXT "${NURUKA_LICENSE_TEXT}")
string(REPLACE "\n" "\n " NURUKA_LICENSE_TEXT " ${NURUKA_LICENSE_TEXT}")
string(REPLACE "\n \n" "\n .\n" NURUKA_LICENSE_TEXT "${NURUKA_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in
               ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# One page documents nuruka and its companion; nuruka-utf8(1) is a link to
# it.  nuruka-odds has a page of its own.
file(CREATE_LINK nuruka.1 ${PROJECT_BINARY_DIR}/nuruka-utf8.1 SYMBOLIC)
install(FILES ${PROJECT_SOURCE_DIR}/doc/nuruka.1
              ${PROJECT_BINARY_DIR}/nuruka-utf8.1
              ${PROJECT_SOURCE_DIR}/doc/nuruka-odds.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME nuruka)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "nuruka developers")
set(CPACK_PACKAGE_CONTACT "nuruka developers <nuruka@localhost>")
# The synopsis: a short phrase that does not repeat the package's name.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "dice tool for a Japanese tabletop RPG played with six-sided dice")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "nuruka developers <nuruka@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The long description: plain lines that CPack puts after the synopsis,
# indenting each by one blank as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "nuruka rolls dice expressions such as 2d6+3 face by face, rolls on a
rating table with criticals, rolls up characters, growth and background
facts, and keeps every run in a play log (and on request a scrambled log)
in the current directory. Its texts are Japanese, in CP932 (Shift-JIS);
nuruka-utf8 runs it on a UTF-8 terminal, with line editing and history;
nuruka-odds shows the exact odds of its rating rolls and dice expressions,
computed by nuruka's own rules, as tables side by side and an SVG chart.")
# Dependencies from the shared libraries the executables link (libc6,
# libstdc++6, libgcc-s1, libedit2); glibc's CP932 converter, which
# nuruka-utf8 loads at run time, is part of libc6. Needs dpkg-shlibdeps
# (dpkg-dev) and file.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
