# Installing the desktop program, and its Debian package.
#
#   cmake --install build/native --prefix DIR   the program with its desktop
#                                               entry and icon under DIR
#   cpack --config build/native/CPackConfig.cmake
#                                               tovanel_VERSION_ARCH.deb, the
#                                               same files under /usr
#
# The resource table is compiled into the program, so bin/tovanel is all
# the program needs. The desktop entry, named by the application id, makes
# the program the handler of tovanel: links: the system starts it with the
# link, and a program already running receives it from the second launch.
# The same tree, with a BUNDLE marker that the release tool adds, is the
# bundle that the updater replaces.
include(GNUInstallDirs)
install(TARGETS tovanel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES desktop/com.tovanel.reader.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The application's own icon, the one the web app shows.
install(FILES ${PROJECT_SOURCE_DIR}/frontend/icons/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME com.tovanel.reader.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovanel)
set(CPACK_PACKAGE_VERSION ${TOVANEL_VERSION})
set(CPACK_PACKAGE_VENDOR Tovanel)
set(CPACK_PACKAGE_CONTACT "Tovanel <hello@tovanel.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Offline Bible reader with notes, search and Strong's word study")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION
    "Tovanel opens six public-domain translations, moves by chapter, searches the text and notes,\nstudies words through Strong's numbers, and keeps notes on verses and passages.")
include(CPack)
