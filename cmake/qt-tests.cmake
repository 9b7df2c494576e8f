# wobblet_qt_tests(TARGET [PROPERTIES...]): registers a GoogleTest binary of the Qt layers with
# ctest. On Linux it runs under Qt's offscreen platform. In a mingw cross build it runs under
# wine (the build's emulator) with Qt's minimal platform (tests/support/qt_main.cpp), which
# draws into memory as offscreen does; the DLLs it loads, the platform plugins and Qt's Spanish
# (translations\) are copied beside it in bin/, as windeployqt would lay them out, since wine
# finds DLLs beside the exe and the tests are listed through wine before they run.

# wobblet_test_runtime(): the target that lays those out, made at its first use, once the
# libraries' folders are known (libical's from src/core).
function(wobblet_test_runtime)
    if(TARGET wobblet_test_runtime)
        return()
    endif()
    set(runtime_dlls $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
                     $<TARGET_FILE:Qt6::Network>)
    if(TARGET Qt6::Test)
        list(APPEND runtime_dlls $<TARGET_FILE:Qt6::Test>)
    endif()
    if(WOBBLET_ICAL_DLL_DIR)
        list(APPEND runtime_dlls ${WOBBLET_ICAL_DLL_DIR}/libical.dll)
    endif()
    if(TARGET Qt6Keychain::Qt6Keychain)
        list(APPEND runtime_dlls $<TARGET_FILE:Qt6Keychain::Qt6Keychain>)
    endif()
    # What the Qt DLLs import from the compiler (the tests themselves are linked -static).
    foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE ${path})
            # libwinpthread lives in the target's own library folder.
            set(path /usr/x86_64-w64-mingw32/lib/${dll})
        endif()
        list(APPEND runtime_dlls ${path})
    endforeach()
    # Qt's Spanish in translations\, where the program finds it beside it.
    find_file(WOBBLET_QT_SPANISH qtbase_es.qm
        PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}" /usr/share/qt6/translations
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    set(translations)
    if(WOBBLET_QT_SPANISH)
        set(translations COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WOBBLET_QT_SPANISH} ${CMAKE_BINARY_DIR}/bin/translations)
    endif()
    set(bin ${CMAKE_BINARY_DIR}/bin)
    add_custom_target(wobblet_test_runtime
        COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/platforms ${bin}/tls ${bin}/translations
        ${translations}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${runtime_dlls} ${bin}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QMinimalIntegrationPlugin>
                $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> ${bin}/platforms
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QSchannelBackendPlugin> ${bin}/tls
        COMMENT "Copying the DLLs and Qt plugins the tests load beside them"
        VERBATIM)
endfunction()

# Under wine each start of a program costs about a second, and a whole binary takes seconds: a
# mingw build runs each binary as one test (its failures are named in its output), with the
# slow suites given as SEPARATE gtest filters in tests of their own so they run beside it.
function(wobblet_qt_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SEPARATE")
    if(MINGW AND CMAKE_CROSSCOMPILING)
        wobblet_test_runtime()
        add_dependencies(${target} wobblet_test_runtime)
        set(rest)
        foreach(filter ${arg_SEPARATE})
            string(REGEX REPLACE "[^A-Za-z0-9]+" "_" name ${filter})
            string(REGEX REPLACE "_$" "" name ${name})
            add_test(NAME ${target}.${name} COMMAND ${target} --gtest_filter=${filter})
            set_tests_properties(${target}.${name} PROPERTIES LABELS windows-qt TIMEOUT 900)
            list(APPEND rest ${filter})
        endforeach()
        if(rest)
            list(JOIN rest ":" rest)
            add_test(NAME ${target} COMMAND ${target} --gtest_filter=-${rest})
        else()
            add_test(NAME ${target} COMMAND ${target})
        endif()
        set_tests_properties(${target} PROPERTIES LABELS windows-qt TIMEOUT 900)
    else()
        gtest_discover_tests(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
endfunction()
