#pragma once
// UTF-8 and the UTF-16 of the Windows API (Windows only).

#include <string>
#include <string_view>

namespace wobblet {

// Invalid sequences become U+FFFD; nothing throws.
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);

} // namespace wobblet
