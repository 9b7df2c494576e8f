# Lays out the Windows program as a user gets it: DIST/wobblet.exe, the DLLs it, its Qt
# plugins and EXTRA_DLLS load (read from their PE imports, searched in SEARCH_DIRS),
# platforms\, styles\ and tls\ beside it, EXTRA_DLLS themselves, libical's zoneinfo\,
# assets\ and translations\. Run with cmake -P; see wobblet_dist in windows-package.cmake.
#   EXE  ASSETS  DIST  PLUGINS (platform|style|tls DLLs)  SEARCH_DIRS (|-list)  OBJDUMP
#   [STRIP]  [EXTRA_DLLS (|-list)]  [ZONEINFO]  [TRANSLATIONS (|-list of .qm files)]
foreach(var EXE ASSETS DIST PLUGINS SEARCH_DIRS OBJDUMP)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "windows-dist: ${var} is not set")
    endif()
endforeach()
string(REPLACE "|" ";" PLUGINS "${PLUGINS}")
string(REPLACE "|" ";" SEARCH_DIRS "${SEARCH_DIRS}")
string(REPLACE "|" ";" EXTRA_DLLS "${EXTRA_DLLS}")

# A stale DLL left from an earlier layout would hide a missing one.
file(REMOVE_RECURSE ${DIST})
file(MAKE_DIRECTORY ${DIST})
file(COPY ${EXE} DESTINATION ${DIST})
get_filename_component(exe_name ${EXE} NAME)
if(STRIP)
    # The build keeps its debugging information; a user's copy goes without.
    execute_process(COMMAND ${STRIP} --strip-debug ${DIST}/${exe_name} COMMAND_ERROR_IS_FATAL ANY)
endif()
file(COPY ${ASSETS}/ DESTINATION ${DIST}/assets)
if(ZONEINFO)
    file(COPY ${ZONEINFO}/ DESTINATION ${DIST}/zoneinfo)
endif()
if(TRANSLATIONS)
    string(REPLACE "|" ";" TRANSLATIONS "${TRANSLATIONS}")
    file(COPY ${TRANSLATIONS} DESTINATION ${DIST}/translations)
endif()

set(modules)
foreach(plugin ${PLUGINS})
    get_filename_component(kind ${plugin} DIRECTORY)
    get_filename_component(kind ${kind} NAME)
    file(COPY ${plugin} DESTINATION ${DIST}/${kind})
    list(APPEND modules ${plugin})
endforeach()
foreach(dll ${EXTRA_DLLS})
    file(COPY ${dll} DESTINATION ${DIST})
    list(APPEND modules ${dll})
endforeach()

# The look-up takes DLL names in lower case, as Windows compares them; on a case-sensitive
# file system Qt6Core.dll would never match, so each search folder is seen through lower-case
# links.
set(lower_root ${DIST}.lower)
file(REMOVE_RECURSE ${lower_root})
set(lower_dirs)
set(index 0)
foreach(dir ${SEARCH_DIRS})
    math(EXPR index "${index} + 1")
    file(GLOB dlls ${dir}/*.dll ${dir}/*.DLL)
    foreach(dll ${dlls})
        get_filename_component(name ${dll} NAME)
        string(TOLOWER ${name} lower)
        file(MAKE_DIRECTORY ${lower_root}/${index})
        file(CREATE_LINK ${dll} ${lower_root}/${index}/${lower} SYMBOLIC)
    endforeach()
    list(APPEND lower_dirs ${lower_root}/${index})
endforeach()

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${OBJDUMP})
# The copy in DIST is read, not the build's: DLLs beside the build's exe (the tests' own) would
# be found there too.
file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${DIST}/${exe_name}
    MODULES ${modules}
    DIRECTORIES ${lower_dirs}
    # Windows' own DLLs are in none of the search folders.
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
    RESOLVED_DEPENDENCIES_VAR found
    UNRESOLVED_DEPENDENCIES_VAR system
    CONFLICTING_DEPENDENCIES_PREFIX conflict)
if(conflict_FILENAMES)
    message(FATAL_ERROR "windows-dist: more than one copy of ${conflict_FILENAMES}")
endif()
foreach(link ${found})
    file(REAL_PATH ${link} dll)
    file(COPY ${dll} DESTINATION ${DIST})
    get_filename_component(name ${dll} NAME)
    message(STATUS "windows-dist: ${name}")
endforeach()
file(REMOVE_RECURSE ${lower_root})
list(JOIN system " " system)
message(STATUS "windows-dist: left to Windows: ${system}")
