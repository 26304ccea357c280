# What `cmake --install` puts in place and the Debian package made of it (`cpack -G DEB` in the build folder).
# The package check (packaging/check-package.sh, a ctest test) builds that package and checks what it holds.
include(GNUInstallDirs)

set(SD_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
# The name the desktop entry, icon and metainfo share, and the application's desktop file name.
set(SD_APP_ID com.kelvra.Stationdesk)
# udev reads the rules of /usr/lib and /usr/local/lib, so the folder follows the prefix.
set(SD_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "Where the adaptor's udev rule is installed")
# Debian wants the package's documents under its own (lower-case) name.
set(SD_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/stationdesk)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

install(TARGETS stationdesk stationdesk-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# default.dat (and whatever else data/ holds) goes where the programs look after their own folder.
install(DIRECTORY data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/stationdesk)

if(UNIX AND NOT APPLE)
  install(FILES ${SD_PACKAGING_DIR}/70-stationdesk.rules DESTINATION ${SD_UDEV_RULES_DIR})
  install(FILES ${SD_PACKAGING_DIR}/${SD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${SD_PACKAGING_DIR}/${SD_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${SD_PACKAGING_DIR}/${SD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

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
  install(FILES ${CMAKE_BINARY_DIR}/packaging/stationdesk.1.gz ${CMAKE_BINARY_DIR}/packaging/stationdesk-cli.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${SD_PACKAGING_DIR}/copyright DESTINATION ${SD_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME stationdesk)
set(CPACK_PACKAGE_VENDOR Kelvra)
set(CPACK_PACKAGE_CONTACT "Stationdesk maintainers <stationdesk@kelvra.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for electric-vehicle charge stations")
# Debian shows the description as it stands: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Stationdesk reads, programs and updates Kelvra charge stations through their
USB HID adaptor: the whole station in one pass, each page programmed with
read-back verification and a controller restart, configuration and network
files, the diagnostics log, firmware upload and a log of every HID transfer.
stationdesk is the desktop application, stationdesk-cli the command line for
scripts and production lines; both carry a virtual station. The package's udev
rule gives the user logged in at the seat access to the adaptor.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.kelvra.com/)
# dpkg-shlibdeps works out the dependencies from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
