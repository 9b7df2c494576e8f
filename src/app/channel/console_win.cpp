// A windowed program has no console: it borrows the one of the shell that started it, unless
// its output already goes to a file or a pipe.
#include "app/channel/console.h"

#include <cstdio>
#include <iostream>

#include <windows.h>

#include "core/base/text.h"
#include "core/base/wide_text.h"

namespace wobblet {

namespace {

bool redirected(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

void attach_console() {
    const bool out = redirected(STD_OUTPUT_HANDLE);
    const bool err = redirected(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    SetConsoleOutputCP(CP_UTF8);
    if (!out)
        std::freopen("CONOUT$", "w", stdout);
    if (!err)
        std::freopen("CONOUT$", "w", stderr);
}

std::string read_secret_line(const char*) {
    // Not from the console itself: the shell that started a windowed program goes on reading it.
    // The password comes through a pipe or a file.
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Notepad's UTF-8 starts with a byte order mark.
    if (line.starts_with("\xEF\xBB\xBF"))
        line.erase(0, 3);
    if (!valid_utf8(line)) {
        const UINT console = GetConsoleCP();
        line = utf8_from_code_page(line, console ? console : GetOEMCP());
    }
    return line;
}

} // namespace wobblet
