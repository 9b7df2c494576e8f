#pragma once
// Small readers of hand-typed text shared by the file formats.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace wobblet {

// The length in bytes of the well-formed UTF-8 character `s` starts with; 0 when it starts
// with none (nothing, a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
inline std::size_t utf8_char_length(std::string_view s) {
    if (s.empty())
        return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80)
        return 1;
    std::size_t len;
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0)
        len = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        len = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        len = 4, cp = c & 0x07, min = 0x10000;
    else
        return 0;
    if (s.size() < len)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto d = static_cast<unsigned char>(s[k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Whether all of `s` is well-formed UTF-8.
inline bool valid_utf8(std::string_view s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        // Plain ASCII eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t len = utf8_char_length(s.substr(i));
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

// White space as C's isspace in the "C" locale: blank, tab, line ends, form feed.
inline bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text without blanks at either end.
inline std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

struct SignedDigits {
    bool negative = false;
    std::string_view digits; // one or more of 0-9
};

// An integer as typed: blanks around it, an optional sign, then decimal digits only.
// The caller decides how to reduce the digits (saturate, modulo, ...).
inline std::optional<SignedDigits> signed_digits(std::string_view s) {
    s = trim_blanks(s);
    SignedDigits out;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        out.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9')
            return std::nullopt;
    out.digits = s;
    return out;
}

} // namespace wobblet
