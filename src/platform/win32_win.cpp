/*
 * Both functions fetch text of unknown length from Windows: one grows its own buffer, the other
 * frees the one the system allocated.
 */
#include "platform/win32.h"

namespace wobblet::win32 {

std::wstring executable_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        // A path that does not fit is cut and n equals the buffer size, so only a smaller n is
        // complete; 260 characters become 520, then 1040.
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // On failure text stays null and n is 0, which leads to "error N" below.
    std::wstring message(text ? text : L"", n);
    if (text)
        LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : utf8(message);
}

} // namespace wobblet::win32
