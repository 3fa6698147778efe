# Manual pages, the package's documents and the Debian package (cpack).
# ./run package configures a build folder of its own with the prefix /usr,
# builds the programs, runs cpack there and checks what comes out
# (app/package/install-check.sh).
#
# Everything here is installed by `cmake --install` as well, so the package
# holds exactly what an install from source puts in place.
if(NOT UNIX OR APPLE OR NOT TARGET morvane-radio OR NOT TARGET morvane-radio-cli
   OR NOT TARGET morvane-radio-sim)
  return()
endif()

set(MORVANE_PACKAGE_RELEASE 1)
set(MORVANE_PACKAGE_VERSION ${PROJECT_VERSION}-${MORVANE_PACKAGE_RELEASE})
set(MORVANE_PACKAGE_MAINTAINER "Morvane radio tool maintainers <support@morvane.example.com>")

# The Debian changelog names the version the package is built as; a new
# project version needs its entry there.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^morvane-radio \\(${MORVANE_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "app/package/changelog starts with \"${changelog_head}\"; "
                      "it needs an entry for ${MORVANE_PACKAGE_VERSION} first")
endif()

find_program(MORVANE_GZIP gzip REQUIRED)
find_program(MORVANE_HELP2MAN help2man)
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)

# Manual pages: the window's is written by hand (it has no options); the two
# command-line programs' are made from their --help, so they cannot drift.
# Debian wants them, and the changelog, compressed with gzip -9n (no name, no
# time stamp inside).
set(MORVANE_HELP_PAGE ${CMAKE_INSTALL_FULL_LIBEXECDIR}/morvane-radio/help.htm)
set(MORVANE_ENGLISH_HELP_PAGE ${CMAKE_INSTALL_FULL_LIBEXECDIR}/morvane-radio/help.en.htm)
configure_file(${CMAKE_CURRENT_LIST_DIR}/morvane-radio.1.in ${packaging_dir}/morvane-radio.1 @ONLY)
set(manual_pages ${packaging_dir}/morvane-radio.1.gz)
add_custom_command(
  OUTPUT ${packaging_dir}/morvane-radio.1.gz
  COMMAND ${MORVANE_GZIP} -9nf morvane-radio.1
  DEPENDS ${packaging_dir}/morvane-radio.1
  WORKING_DIRECTORY ${packaging_dir}
  COMMENT "Compressing the window's manual page")

if(MORVANE_HELP2MAN)
  set(cli_summary "configure Morvane data radios from scripts")
  set(sim_summary "a simulated Morvane data radio on a pseudo-terminal")
  foreach(program cli sim)
    set(name morvane-radio-${program})
    # Run through PATH, so that the usage line names the program and not
    # the build folder.
    add_custom_command(
      OUTPUT ${packaging_dir}/${name}.1.gz
      COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${name}>:/usr/bin:/bin"
              ASAN_OPTIONS=detect_leaks=0
              ${MORVANE_HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION}
              "--name=${${program}_summary}"
              --include=${CMAKE_CURRENT_LIST_DIR}/${name}.h2m --output=${name}.1 ${name}
      COMMAND ${MORVANE_GZIP} -9nf ${name}.1
      DEPENDS ${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.h2m
      WORKING_DIRECTORY ${packaging_dir}
      COMMENT "Making the manual page of ${name}")
    list(APPEND manual_pages ${packaging_dir}/${name}.1.gz)
  endforeach()
else()
  message(STATUS "packaging: help2man not found, no manual pages for morvane-radio-cli and morvane-radio-sim")
endif()

add_custom_command(
  OUTPUT ${packaging_dir}/changelog.Debian.gz
  COMMAND ${MORVANE_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > changelog.Debian.gz
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  WORKING_DIRECTORY ${packaging_dir}
  COMMENT "Compressing the Debian changelog")
add_custom_target(morvane-radio-documents ALL
  DEPENDS ${manual_pages} ${packaging_dir}/changelog.Debian.gz)

install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${packaging_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME morvane-radio)

# The package. cpack in this build folder writes
# morvane-radio_<version>-<release>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane-radio)
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_CONTACT ${MORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure Morvane data radios through a serial port")
# (CPack writes an apostrophe in the description as "&apos;": none there.)
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_STRIP_FILES ON)
# Folders made while installing get 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MORVANE_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.morvane.example.com")
# The libraries the programs link come from dpkg-shlibdeps. What it cannot
# see: a font with Chinese glyphs for the window's texts, and Qt's own
# translations of its dialogs and buttons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
# xdg-open shows the help page in the desktop's browser; qt6-wayland lets the
# window run on a Wayland desktop without going through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/")

include(CPack)
