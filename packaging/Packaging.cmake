# What `cmake --install` puts in place and the two Debian packages made of it (`cpack -G DEB` in the build
# folder): stationdesk-cli (the command line and what it needs, no GUI library) and stationdesk (the desktop
# tool, which depends on the first). Each install rule names its component; `cmake --install build
# --component cli` installs the command line alone.
# The package check (packaging/check-package.sh, a ctest test) builds both packages and checks what they hold.
include(GNUInstallDirs)

set(SD_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
# The name the desktop entry, icon and metainfo share, and the application's desktop file name.
set(SD_APP_ID com.kelvra.Stationdesk)
# udev reads the rules of /usr/lib and /usr/local/lib, so the folder follows the prefix.
set(SD_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "Where the adaptor's udev rule is installed")
# Component and Debian package name of each part.
set(SD_CLI_PACKAGE stationdesk-cli)
set(SD_DESKTOP_PACKAGE stationdesk)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

install(TARGETS stationdesk-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(TARGETS stationdesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
# default.dat (and whatever else data/ holds) goes where the programs look after their own folder; the command
# line needs it, so it travels with the command line.
install(DIRECTORY data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/stationdesk COMPONENT cli)

if(UNIX AND NOT APPLE)
  # The rule is what lets either program open the adaptor, so it comes with the package both need.
  install(FILES ${SD_PACKAGING_DIR}/70-stationdesk.rules DESTINATION ${SD_UDEV_RULES_DIR} COMPONENT cli)
  install(FILES ${SD_PACKAGING_DIR}/${SD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT desktop)
  install(FILES ${SD_PACKAGING_DIR}/${SD_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT desktop)
  install(FILES ${SD_PACKAGING_DIR}/${SD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT desktop)

  # Manual pages and the changelog are installed compressed, as Debian has them.
  find_program(SD_GZIP gzip REQUIRED)
  set(SD_COMPRESSED)
  foreach(source man/stationdesk.1 man/stationdesk-cli.1 changelog)
    get_filename_component(name ${source} NAME)
    set(out ${CMAKE_BINARY_DIR}/packaging/${name})
    add_custom_command(
      OUTPUT ${out}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${SD_PACKAGING_DIR}/${source} ${out}
      COMMAND ${SD_GZIP} -9nf ${out}
      DEPENDS ${SD_PACKAGING_DIR}/${source}
      VERBATIM)
    list(APPEND SD_COMPRESSED ${out}.gz)
  endforeach()
  add_custom_target(sd_packaging_files ALL DEPENDS ${SD_COMPRESSED})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/stationdesk-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT cli)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/stationdesk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT desktop)
  # Debian wants the copyright and the changelog in each package, under the package's own name.
  foreach(component cli desktop)
    string(TOUPPER ${component} upper)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${SD_PACKAGING_DIR}/copyright
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SD_${upper}_PACKAGE} COMPONENT ${component})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME stationdesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kelvra)
set(CPACK_PACKAGE_CONTACT "Stationdesk maintainers <stationdesk@kelvra.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli desktop)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.kelvra.com/)
# dpkg-shlibdeps works out each package's dependencies from the libraries of the programs it holds, so the
# command line's package names only what stationdesk-cli links.
set(CPACK_DEBIAN_CLI_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${SD_CLI_PACKAGE})
set(CPACK_DEBIAN_CLI_FILE_NAME DEB-DEFAULT)
# Both packages come from one source, whose name the changelog carries.
set(CPACK_DEBIAN_CLI_PACKAGE_SOURCE ${SD_DESKTOP_PACKAGE})
# Debian shows the description as it stands: a summary line, then lines of at most 80 characters.
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "command line service tool for electric-vehicle charge stations
stationdesk-cli reads, programs and updates Kelvra charge stations through
their USB HID adaptor, for scripts, production lines and service logs: the
whole station in one pass, each page programmed with read-back verification
and a controller restart, configuration and network files, the diagnostics
log, firmware upload and a log of every HID transfer. It carries a virtual
station and needs no display. The package's udev rule gives the user logged
in at the seat access to the adaptor.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME ${SD_DESKTOP_PACKAGE})
set(CPACK_DEBIAN_DESKTOP_FILE_NAME DEB-DEFAULT)
# The desktop tool uses the command line's udev rule and default.dat; the same version keeps them in step.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "${SD_CLI_PACKAGE} (= ${CPACK_PACKAGE_VERSION})")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "service tool for electric-vehicle charge stations
Stationdesk reads, programs and updates Kelvra charge stations through their
USB HID adaptor: the whole station in one pass, each page programmed with
read-back verification and a controller restart, configuration and network
files, the diagnostics log with a viewer, firmware upload and a window with
every HID transfer. This package holds the desktop application; its command
line, stationdesk-cli, comes with the package of that name. Both carry a
virtual station.")
include(CPack)
