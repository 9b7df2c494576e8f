# mingw hides what MSVC trips over: its C++ library defines NOMINMAX and its <windows.h> has
# no min and max macros in C++, so std::min( and numeric_limits<T>::max() compile here and
# not with the SDK. The toolkit-free Windows sources are compiled once more (objects only,
# nothing links them) seeing <windows.h> as MSVC does.
set(WOBBLET_SDK_MACROS_DIR ${CMAKE_CURRENT_LIST_DIR}/sdk-macros)
get_target_property(WOBBLET_SDK_CHECK_SOURCES wobblet_core SOURCES)
get_target_property(WOBBLET_SDK_CHECK_PLATFORM wobblet_platform SOURCES)
list(APPEND WOBBLET_SDK_CHECK_SOURCES ${WOBBLET_SDK_CHECK_PLATFORM})
add_library(wobblet_sdk_macros_check OBJECT ${WOBBLET_SDK_CHECK_SOURCES})
target_link_libraries(wobblet_sdk_macros_check PRIVATE wobblet_platform)
target_include_directories(wobblet_sdk_macros_check BEFORE PRIVATE ${WOBBLET_SDK_MACROS_DIR})
target_compile_options(wobblet_sdk_macros_check PRIVATE -include ${WOBBLET_SDK_MACROS_DIR}/first.h)
