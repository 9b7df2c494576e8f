// Prints the extended window style of the top-level window with the given title, as Windows
// keeps it (eight hex digits), so that a test can read the styles of a window another
// program made. Exits 1 when no such window exists.
//   window_styles.exe TITLE
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: window_styles TITLE\n", stderr);
        return 2;
    }
    const HWND window = FindWindowA(nullptr, argv[1]);
    if (!window)
        return 1;
    std::printf("%08llx\n", static_cast<unsigned long long>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    return 0;
}
