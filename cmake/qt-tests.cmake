# wobblet_qt_tests(TARGET [PROPERTIES...]): registers a GoogleTest binary of the Qt layers with
# ctest. On Linux it runs under Qt's offscreen platform. In a mingw cross build it runs under
# wine (the build's emulator) with Qt's minimal platform (tests/support/qt_main.cpp), which
# draws into memory as offscreen does; the DLLs it loads and the platform plugins are copied
# beside it in bin/, as windeployqt would lay them out, since wine finds DLLs beside the exe
# and the tests are listed through wine before they run.
if(MINGW AND CMAKE_CROSSCOMPILING AND NOT TARGET wobblet_test_runtime)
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
    set(bin ${CMAKE_BINARY_DIR}/bin)
    add_custom_target(wobblet_test_runtime
        COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/platforms ${bin}/tls
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${runtime_dlls} ${bin}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QMinimalIntegrationPlugin>
                $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> ${bin}/platforms
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QSchannelBackendPlugin> ${bin}/tls
        COMMENT "Copying the DLLs and Qt plugins the tests load beside them"
        VERBATIM)
endif()

function(wobblet_qt_tests target)
    if(MINGW AND CMAKE_CROSSCOMPILING)
        add_dependencies(${target} wobblet_test_runtime)
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${ARGN})
    else()
        gtest_discover_tests(${target} PROPERTIES ${ARGN} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
endfunction()
