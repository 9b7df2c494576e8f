// Only the foreground window is examined, in Win32's physical pixels; maximised windows never
// count, nor do the shell's own surfaces.
#include "platform/fullscreen.h"

#include <array>
#include <string_view>

#include "platform/win32.h"

namespace wobblet {

namespace {

// Window class names, compared exactly and case-sensitively. Progman and WorkerW belong to the
// desktop, Shell_TrayWnd to the taskbar.
constexpr std::array<std::string_view, 4> SHELL_CLASSES = {"Progman", "WorkerW", "Shell_TrayWnd",
                                                           "Windows.UI.Core.CoreWindow"};

// A RECT's right and bottom lie one past the last pixel, so the plain difference is the size: 0 to
// 1920 is 1920 wide, with no + 1.
Rect from_win32(const RECT& r) {
    return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The desktop window itself covers every monitor and is no program either.
bool is_shell(const ForegroundCalls& calls, NativeWindow window) {
    if (window == calls.desktop())
        return true;
    // A failed lookup gives an empty name, which matches no class, so the window is then treated
    // as an ordinary program.
    const std::string name = calls.class_name(window);
    for (std::string_view shell : SHELL_CLASSES)
        if (name == shell)
            return true;
    return false;
}

// The monitor the window covers completely, comparisons inclusive.
std::optional<std::uintptr_t> covers_own_monitor(const ForegroundCalls& calls, NativeWindow window) {
    const auto frame = calls.frame(window);
    if (!frame)
        return std::nullopt;
    // The handle is returned rather than the rectangle, so that blocking_fullscreen can compare it
    // with the pet's monitor.
    const std::uintptr_t monitor = calls.monitor(window);
    const auto rect = calls.monitor_rect(monitor);
    if (!rect || !covers(*frame, *rect))
        return std::nullopt;
    return monitor;
}

// Steps shared by both questions: the monitor a non-shell, non-maximised foreground window fills.
std::optional<std::uintptr_t> foreground_fills(const ForegroundCalls& calls, NativeWindow foreground) {
    // Has to precede the cover test: a maximised frame may run from -8 to 1928 on a monitor 1920
    // wide and would pass as covering its width.
    if (is_shell(calls, foreground) || calls.zoomed(foreground))
        return std::nullopt;
    return covers_own_monitor(calls, foreground);
}

} // namespace

ForegroundCalls& foreground_calls() {
    // Built on the first call and shared by the whole process. Callers get a mutable reference, so
    // a replaced function stays in effect until it is put back.
    static ForegroundCalls calls{
        [] { return reinterpret_cast<NativeWindow>(GetForegroundWindow()); },
        [] { return reinterpret_cast<NativeWindow>(GetDesktopWindow()); },
        [](NativeWindow window) {
            wchar_t buf[256];
            // The count leaves out the terminating zero, so the view spans exactly the name; 0
            // means failure.
            const int n = GetClassNameW(win32::hwnd(window), buf, 256);
            return n > 0 ? win32::utf8(std::wstring_view(buf, static_cast<std::size_t>(n))) : std::string();
        },
        [](NativeWindow window) { return IsZoomed(win32::hwnd(window)) != FALSE; },
        [](NativeWindow window) -> std::optional<Rect> {
            RECT r;
            if (!GetWindowRect(win32::hwnd(window), &r))
                return std::nullopt;
            return from_win32(r);
        },
        [](NativeWindow window) {
            return reinterpret_cast<std::uintptr_t>(
                MonitorFromWindow(win32::hwnd(window), MONITOR_DEFAULTTONEAREST));
        },
        [](std::uintptr_t monitor) -> std::optional<Rect> {
            MONITORINFO info{};
            // GetMonitorInfoW reads this size to tell which structure it was given, so it must be
            // set before the call.
            info.cbSize = sizeof info;
            if (!GetMonitorInfoW(reinterpret_cast<HMONITOR>(monitor), &info))
                return std::nullopt;
            return from_win32(info.rcMonitor);
        },
    };
    return calls;
}

bool blocking_fullscreen(NativeWindow target) {
    const ForegroundCalls& calls = foreground_calls();
    const NativeWindow foreground = calls.foreground();
    if (!foreground || foreground == target)
        return false;
    auto covered = foreground_fills(calls, foreground);
    // Both handles come from the same nearest-monitor lookup, so equality means the two windows
    // share a monitor, even if the pet lies partly off screen.
    return covered && *covered == calls.monitor(target);
}

bool foreground_is_fullscreen() {
    const ForegroundCalls& calls = foreground_calls();
    // With no foreground window this is 0, and the test below stops before any other call is made.
    const NativeWindow foreground = calls.foreground();
    return foreground && foreground_fills(calls, foreground).has_value();
}

} // namespace wobblet
