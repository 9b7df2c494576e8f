# Windows: the program as a user gets it and its installer.
#   wobblet_dist (mingw): dist/ with wobblet.exe, the DLLs read from its imports, the Qt
#     plugins (platforms\, styles\, tls\), the credential store's DLL, libical's zoneinfo\,
#     assets\ and translations\ (cmake/windows-dist.cmake); it is what the installer installs.
#   cpack -G NSIS: Wobblet-<version>-win64.exe, a per-user installer (cmake/nsis/).
# With MSVC and an installed Qt, windeployqt lays out the DLLs instead (see the README); the
# installer then takes the exe, assets\ and translations\ only.
set(WOBBLET_DIST ${CMAKE_BINARY_DIR}/dist)

# Qt's Spanish for its own buttons and dialogs goes into translations\ beside the exe, where
# the program looks first. The file is the same on every system, so a Qt without translations
# (the cross-built one) takes the host's: Debian's qt6-translations-l10n.
find_file(WOBBLET_QT_SPANISH qtbase_es.qm
    PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}" /usr/share/qt6/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT WOBBLET_QT_SPANISH)
    message(FATAL_ERROR "No qtbase_es.qm to ship beside the exe (Debian: qt6-translations-l10n)")
endif()

if(MINGW)
    # Where the DLLs may come from: Qt's bin folder and the compiler's own library folders
    # (libstdc++, libgcc_s, libwinpthread).
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-search-dirs OUTPUT_VARIABLE search_dirs)
    string(REGEX MATCH "libraries: =([^\n]*)" search_dirs "${search_dirs}")
    string(REPLACE ":" ";" search_dirs "${CMAKE_MATCH_1}")
    set(dll_dirs)
    foreach(dir ${search_dirs})
        if(IS_DIRECTORY ${dir})
            get_filename_component(dir ${dir} REALPATH)
            list(APPEND dll_dirs ${dir})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES dll_dirs)

    # Lists reach the script joined with "|".
    set(plugins $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>)
    if(TARGET Qt6::QWindowsVistaStylePlugin)
        string(APPEND plugins "|$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>")
    endif()
    # HTTPS through Windows' own Schannel: without tls\ no https request succeeds.
    if(TARGET Qt6::QSchannelBackendPlugin)
        string(APPEND plugins "|$<TARGET_FILE:Qt6::QSchannelBackendPlugin>")
    endif()
    # DLLs the program loads that its imports may not name yet: the credential store.
    set(extra_dlls)
    if(TARGET Qt6Keychain::Qt6Keychain)
        set(extra_dlls $<TARGET_FILE:Qt6Keychain::Qt6Keychain>)
    endif()
    # libical's zone data beside the exe (the program tells libical where it is).
    set(zoneinfo)
    if(WOBBLET_ICAL_ZONEINFO)
        set(zoneinfo ${WOBBLET_ICAL_ZONEINFO})
        list(PREPEND dll_dirs ${WOBBLET_ICAL_DLL_DIR})
    endif()
    list(JOIN dll_dirs "|" dll_dirs)
    if(NOT CMAKE_OBJDUMP)
        message(FATAL_ERROR "No objdump for reading the exe's imports")
    endif()
    add_custom_target(wobblet_dist
        COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:wobblet> -DASSETS=${PROJECT_SOURCE_DIR}/assets
                -DDIST=${WOBBLET_DIST} "-DPLUGINS=${plugins}" "-DSEARCH_DIRS=$<TARGET_FILE_DIR:Qt6::Core>|${dll_dirs}"
                "-DEXTRA_DLLS=${extra_dlls}" "-DZONEINFO=${zoneinfo}" -DTRANSLATIONS=${WOBBLET_QT_SPANISH}
                -DOBJDUMP=${CMAKE_OBJDUMP} -DSTRIP=${CMAKE_STRIP} -P ${CMAKE_CURRENT_LIST_DIR}/windows-dist.cmake
        DEPENDS wobblet
        COMMENT "Laying out the program in ${WOBBLET_DIST}"
        VERBATIM)
    # The installer installs the laid-out folder as it is.
    install(DIRECTORY ${WOBBLET_DIST}/ DESTINATION .)
else()
    install(TARGETS wobblet RUNTIME DESTINATION .)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION assets)
    install(FILES ${WOBBLET_QT_SPANISH} DESTINATION translations)
endif()

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Wobblet)
set(CPACK_PACKAGE_VENDOR Wobblet)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Wobblet)
set(CPACK_PACKAGE_FILE_NAME Wobblet-${PROJECT_VERSION}-win64)
set(CPACK_NSIS_PACKAGE_NAME Wobblet)
set(CPACK_NSIS_DISPLAY_NAME Wobblet)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# Our own template: a per-user install without admin rights, the setup mutex, Spanish.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
include(CPack)
