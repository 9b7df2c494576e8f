/*
 * Reads the program's debugging inputs: a comma-separated list of flags, a span of seconds turned
 * into hours, and a clock shifted by a number kept in a file. A number that cannot be read raises
 * no error: the span is then absent and the shift 0. Both number readers want the whole trimmed
 * text used up.
 */
#include "app/debug_flags.h"

#include "core/base/env.h"
#include "core/base/text.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <string>

namespace wobblet {

std::set<std::string> parse_debug_flags(std::string_view value) {
    std::set<std::string> flags;
    std::size_t start = 0;
    // A start equal to the size is let in, so a trailing comma just gives an empty last piece.
    // "hud, ,x" gives hud and x.
    while (start <= value.size()) {
        auto comma = value.find(',', start);
        auto piece =
            value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (auto word = trim_blanks(piece); !word.empty())
            flags.emplace(word);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return flags;
}

const std::set<std::string>& DEBUG() {
    static const std::set<std::string> flags = [] {
        const auto v = env_text("WOBBLET_DEBUG");
        return v ? parse_debug_flags(*v) : std::set<std::string>{};
    }();
    return flags;
}

std::optional<double> parse_bored_seconds(const char* value) {
    if (!value)
        return std::nullopt;
    std::string text{trim_blanks(value)};
    if (text.empty())
        return std::nullopt;
    // from_chars reads "1.5" whatever locale the application has set.
    double seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Leftover text refuses "90s", and isfinite refuses "inf", which from_chars accepts; "5400"
    // gives 1.5 hours.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds / 3600.0;
}

Clock skewed_clock(std::filesystem::path file) {
    // Read at every call: only tests use it, and a cached time stamp could miss two
    // writes within the file system's time granularity.
    return [file = std::move(file)] {
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto word = trim_blanks(text);
        double seconds = 0;
        auto [end, err] = std::from_chars(word.data(), word.data() + word.size(), seconds);
        // from_chars stores 12 for "12x", so seconds must be set back to 0. A negative shift is
        // allowed: "-60" is a minute ago.
        if (err != std::errc{} || end != word.data() + word.size() || !std::isfinite(seconds))
            seconds = 0;
        return add_seconds(system_now(), seconds);
    };
}

} // namespace wobblet
