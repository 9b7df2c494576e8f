#pragma once
// UTF-8 and the UTF-16 of the Windows API (Windows only).

#include <string>
#include <string_view>

namespace wobblet {

// Invalid sequences become U+FFFD; nothing throws.
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);
// Text in a Windows code page (the console's 850, the system's 1252...) as UTF-8.
std::string utf8_from_code_page(std::string_view text, unsigned code_page);

} // namespace wobblet
