#include "app/debug_flags.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace wobblet {

namespace {

std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\n\f\v";
    auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos)
        return {};
    auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

} // namespace

std::set<std::string> parse_debug_flags(std::string_view value) {
    std::set<std::string> flags;
    std::size_t start = 0;
    while (start <= value.size()) {
        auto comma = value.find(',', start);
        auto piece = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (auto word = trim(piece); !word.empty())
            flags.emplace(word);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return flags;
}

const std::set<std::string>& DEBUG() {
    static const std::set<std::string> flags = [] {
        const char* v = std::getenv("WOBBLET_DEBUG");
        return v ? parse_debug_flags(v) : std::set<std::string>{};
    }();
    return flags;
}

std::optional<double> parse_bored_seconds(const char* value) {
    if (!value)
        return std::nullopt;
    std::string text{trim(value)};
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds / 3600.0;
}

} // namespace wobblet
