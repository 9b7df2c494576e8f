// <windows.h> as the Windows SDK's own is seen by MSVC: unless the build defines NOMINMAX,
// it leaves min and max behind as function-like macros.
#include_next <windows.h>

#ifndef WOBBLET_BUILD_DEFINES_NOMINMAX
#ifndef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif
#ifndef min
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#endif
