#pragma once
// Small readers of hand-typed text shared by the file formats.

#include <optional>
#include <string_view>

namespace wobblet {

// White space as C's isspace in the "C" locale: blank, tab, line ends, form feed.
inline bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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
