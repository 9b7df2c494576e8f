// Only the foreground window is examined, in Win32's physical pixels; maximised windows never
// count, nor do the shell's own surfaces.
#include "platform/fullscreen.h"

#include <array>
#include <string_view>

#include "platform/win32.h"

namespace wobblet {

namespace {

constexpr std::array<std::wstring_view, 4> SHELL_CLASSES = {L"Progman", L"WorkerW", L"Shell_TrayWnd",
                                                            L"Windows.UI.Core.CoreWindow"};

std::wstring class_name(HWND window) {
    wchar_t buf[256];
    const int n = GetClassNameW(window, buf, 256);
    return n > 0 ? std::wstring(buf, static_cast<std::size_t>(n)) : std::wstring();
}

// The desktop window itself covers every monitor and is no program either.
bool is_shell(HWND window) {
    if (window == GetDesktopWindow())
        return true;
    const std::wstring name = class_name(window);
    for (std::wstring_view shell : SHELL_CLASSES)
        if (name == shell)
            return true;
    return false;
}

std::optional<RECT> monitor_rect(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return std::nullopt;
    return info.rcMonitor;
}

// The monitor the window covers completely, comparisons inclusive.
std::optional<HMONITOR> covers_own_monitor(HWND window) {
    RECT r;
    if (!GetWindowRect(window, &r))
        return std::nullopt;
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    auto m = monitor_rect(monitor);
    if (!m)
        return std::nullopt;
    if (r.left <= m->left && r.top <= m->top && r.right >= m->right && r.bottom >= m->bottom)
        return monitor;
    return std::nullopt;
}

// Steps shared by both questions: the monitor a non-shell, non-maximised foreground window fills.
std::optional<HMONITOR> foreground_fills(HWND foreground) {
    if (is_shell(foreground) || IsZoomed(foreground))
        return std::nullopt;
    return covers_own_monitor(foreground);
}

} // namespace

bool blocking_fullscreen(NativeWindow target) {
    HWND foreground = GetForegroundWindow();
    if (!foreground || foreground == win32::hwnd(target))
        return false;
    auto covered = foreground_fills(foreground);
    return covered && *covered == MonitorFromWindow(win32::hwnd(target), MONITOR_DEFAULTTONEAREST);
}

bool foreground_is_fullscreen() {
    HWND foreground = GetForegroundWindow();
    return foreground && foreground_fills(foreground).has_value();
}

} // namespace wobblet
