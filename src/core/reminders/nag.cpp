#include "core/reminders/nag.h"

#include "core/base/text.h"

namespace wobblet {

using namespace std::chrono;

namespace {

// A decimal integer with blanks around it and an optional sign, reduced modulo m with a
// non-negative remainder (so any number of digits is fine).
std::optional<int> integer_modulo(std::string_view s, int m) {
    auto number = signed_digits(s);
    if (!number)
        return std::nullopt;
    int v = 0;
    for (char c : number->digits)
        v = (v * 10 + (c - '0')) % m;
    return number->negative ? (m - v) % m : v;
}

// "HH:MM" as a time of day; hour modulo 24 and minute modulo 60 (24:00 is 00:00,
// -1:30 is 23:30, 8:75 is 08:15). No colon or a part that is not an integer
// (23:00:00 included) gives the fallback.
minutes as_time(std::string_view text, minutes fallback) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return fallback;
    auto h = integer_modulo(text.substr(0, colon), 24);
    auto m = integer_modulo(text.substr(colon + 1), 60);
    if (!h || !m)
        return fallback;
    return hours{*h} + minutes{*m};
}

} // namespace

NagLevel NagSession::level_at(LocalDateTime now) const {
    auto elapsed = now - started_at;
    NagLevel result = NagLevel::CALM;
    for (const auto& [lvl, after] : THRESHOLDS)
        if (elapsed >= after)
            result = lvl;
    return result;
}

std::optional<NagLevel> NagSession::advance(LocalDateTime now) {
    NagLevel now_level = level_at(now);
    if (now_level == level)
        return std::nullopt;
    level = now_level;
    return level;
}

bool NagSession::should_repeat(LocalDateTime now) {
    if (level < NagLevel::FLASH)
        return false;
    // A clock set back counts by the size of the jump, so repeats do not stall until
    // the clock catches up again.
    if (!last_repeat || abs(now - *last_repeat) >= REPEAT_EVERY) {
        last_repeat = now;
        return true;
    }
    return false;
}

bool in_quiet_hours(LocalDateTime now, std::string_view start, std::string_view end) {
    microseconds begin = as_time(start, hours{23});
    microseconds finish = as_time(end, hours{8});
    microseconds current = now - floor<days>(now);
    if (begin == finish)
        return false;
    if (begin < finish)
        return begin <= current && current < finish;
    return current >= begin || current < finish;
}

} // namespace wobblet
