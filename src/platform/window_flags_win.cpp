// Extended window styles and the topmost band through user32; results are not examined, the
// callers' periodic calls correct what did not take.
#include "platform/window_flags.h"

#include <cstdint>

#include "platform/win32.h"

namespace wobblet {

namespace {

void update_exstyle(NativeWindow window, LONG_PTR set, LONG_PTR clear) {
    const HWND h = win32::hwnd(window);
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_EXSTYLE);
    SetWindowLongPtrW(h, GWL_EXSTYLE, (style | set) & ~clear);
}

} // namespace

DpiCalls& dpi_calls() {
    // Looked up at run time: Windows before 10 1703 has no such call, and then the process
    // simply stays as it is.
    static DpiCalls calls = [] {
        using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
        DpiCalls found;
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        auto set = user32 ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                                GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                          : nullptr;
        if (set)
            found.set_process_context = [set](std::intptr_t context) {
                return set(reinterpret_cast<DPI_AWARENESS_CONTEXT>(context)) != FALSE;
            };
        return found;
    }();
    return calls;
}

void set_dpi_awareness() {
    // The result is not examined: a refusal leaves the process as it was, with no second try
    // through an older call.
    if (const auto& set = dpi_calls().set_process_context)
        set(reinterpret_cast<std::intptr_t>(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
}

void apply_overlay_styles(NativeWindow window, bool click_through) {
    if (window == 0)
        return;
    const LONG_PTR always = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    if (click_through)
        update_exstyle(window, always | WS_EX_TRANSPARENT, 0);
    else
        update_exstyle(window, always, WS_EX_TRANSPARENT);
}

void set_click_through(NativeWindow window, bool enabled) {
    if (window == 0)
        return;
    if (enabled)
        update_exstyle(window, WS_EX_TRANSPARENT, 0);
    else
        update_exstyle(window, 0, WS_EX_TRANSPARENT);
}

void flush_requests() {}

void raise_topmost(NativeWindow window) {
    if (window == 0)
        return;
    SetWindowPos(win32::hwnd(window), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool compositor_running() {
    // Desktop composition is always on since Windows 8.
    return true;
}

CompositorQuestion ask_compositor_running() {
    return {};
}

bool answer(const CompositorQuestion&) {
    return compositor_running();
}

bool set_input_shape(NativeWindow, const QRegion&) {
    // Windows routes clicks by the layered window's style: the caller polls and switches.
    return false;
}

bool left_button_held() {
    // The asynchronous state is the physical buttons'. With them swapped for the left hand,
    // the logical left button, the one the window's events name, is the physical right one.
    const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(button) & 0x8000) != 0;
}

void update_shape_fallback(QWidget*, const QRegion&, bool) {
    // Masks on translucent windows paint wrongly here, and composition is always on.
}

} // namespace wobblet
