// Included before anything else: whether the build itself defines NOMINMAX (mingw's C++
// library defines it later on its own, which is what hides the SDK's macros there).
#ifdef NOMINMAX
#define WOBBLET_BUILD_DEFINES_NOMINMAX 1
#endif
