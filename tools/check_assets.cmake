# Runs the generator into a scratch folder and fails unless it reproduces the committed
# assets exactly, file for file:
#   cmake -DGENERATOR=... -DASSETS=... -DSCRATCH=... -P check_assets.cmake
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${GENERATOR}" "${SCRATCH}" RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "make_assets failed: ${result}")
endif()
file(GLOB_RECURSE generated RELATIVE "${SCRATCH}" "${SCRATCH}/*")
file(GLOB_RECURSE committed RELATIVE "${ASSETS}" "${ASSETS}/*")
list(SORT generated)
list(SORT committed)
if(NOT generated STREQUAL committed)
    message(FATAL_ERROR "files differ:\n generated: ${generated}\n committed: ${committed}")
endif()
foreach(name IN LISTS generated)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SCRATCH}/${name}" "${ASSETS}/${name}"
                    RESULT_VARIABLE differs)
    if(differs)
        message(FATAL_ERROR "${name} differs from what make_assets draws: rerun make_assets")
    endif()
endforeach()
