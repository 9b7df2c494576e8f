# Installing and packaging. On Linux the program goes to bin, its artwork to
# share/wobblet/assets (where an installed program looks for it), plus a desktop entry and
# an icon; `cpack -G DEB` in the build folder makes the .deb. Windows: windows-package.cmake.
if(NOT TARGET wobblet)
    return()
endif()
include(GNUInstallDirs)

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/windows-package.cmake)
    return()
endif()
install(TARGETS wobblet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/wobblet/assets)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/wobblet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/wobblet.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wobblet)
set(CPACK_PACKAGE_VENDOR Wobblet)
set(CPACK_PACKAGE_CONTACT "Wobblet developers <dev@wobblet.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pixel-art desktop pet that reminds you of things")
set(CPACK_PACKAGE_DESCRIPTION
    "A slime that lives on the taskbar and speaks up when a reminder falls due; completing\n\
reminders feeds it and levels it up. It speaks Spanish.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# No Homepage field: the project has no public page, and a made-up address only misleads.
# The libraries it links come from dpkg-shlibdeps (dpkg-dev); Qt's X11 platform plugin and
# libcanberra are loaded at run time, so no linker sees them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own buttons and dialogs in Spanish come from qtbase_es.qm, read at run time too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libcanberra0, qt6-translations-l10n")
if(TARGET wobblet_calendar)
    # Calendar files; dpkg-shlibdeps finds it too, it is named here so the package says so.
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libical3")
endif()
if(TARGET wobblet_sync)
    # The CalDAV sync: Qt's network module and QtKeychain (dpkg-shlibdeps finds them too).
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6network6, libqt6keychain1")
    # A store for the password; without one the pet asks for it at every start.
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring | kwalletmanager")
endif()
# The pet's speech has emoji.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
include(CPack)
