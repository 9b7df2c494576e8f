// Prints the extended window style of the visible top-level window with the given title, as
// Windows keeps it (eight hex digits), so that a test can read the styles of a window another
// program made. Exits 1 when no such window is visible.
//   window_styles.exe TITLE
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

struct Search {
    const char* title;
    HWND found;
};

BOOL CALLBACK visit(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    if (IsWindowVisible(window) && std::strcmp(title, search->title) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: window_styles TITLE\n", stderr);
        return 2;
    }
    Search search{argv[1], nullptr};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return 1;
    std::printf("%08llx\n", static_cast<unsigned long long>(GetWindowLongPtrW(search.found, GWL_EXSTYLE)));
    return 0;
}
