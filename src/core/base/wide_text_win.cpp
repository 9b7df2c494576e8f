/*
 * Converts text between UTF-8, UTF-16 and Windows code pages. Each conversion calls the system
 * twice, first without a buffer to learn the length and then to fill a string of that size.
 * Code-page text goes through UTF-16 and then utf8().
 */
#include "core/base/wide_text.h"

#include <windows.h>

namespace wobblet {

std::wstring wide(std::string_view utf8) {
    // The system call treats a length of 0 as an error, so empty text returns early.
    if (utf8.empty())
        return {};
    // The length is passed explicitly, so the view needs no terminating null and n counts none.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string utf8(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string utf8_from_code_page(std::string_view text, unsigned code_page) {
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return utf8(out);
}

} // namespace wobblet
