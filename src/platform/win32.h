#pragma once
// Small helpers shared by the Win32 sources (Windows only).

#include <string>
#include <string_view>

#include <windows.h>

#include "core/base/wide_text.h"
#include "platform/window_flags.h"

namespace wobblet::win32 {

// UTF-8 to UTF-16 and back, as the core converts them.
using wobblet::utf8;
using wobblet::wide;

inline HWND hwnd(NativeWindow window) {
    return reinterpret_cast<HWND>(window);
}

// The full path of the running executable.
std::wstring executable_path();

// The system's own text for an error code, in the user's language, without the final line
// end or full stop; "error N" when the system has none.
std::string system_message(DWORD code);

} // namespace wobblet::win32
