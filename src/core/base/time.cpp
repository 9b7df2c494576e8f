#include "core/base/time.h"
#include "core/base/local_zone.h"
#include "core/base/text.h"

#include <cctype>
#include <cmath>
#include <ctime>

namespace wobblet {

using namespace std::chrono;

namespace {

struct Cursor {
    std::string_view s;
    std::size_t pos = 0;

    bool at_end() const { return pos >= s.size(); }
    char peek() const { return at_end() ? '\0' : s[pos]; }

    // Exactly n decimal digits.
    std::optional<int> digits(std::size_t n) {
        if (pos + n > s.size())
            return std::nullopt;
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            char c = s[pos + i];
            if (c < '0' || c > '9')
                return std::nullopt;
            v = v * 10 + (c - '0');
        }
        pos += n;
        return v;
    }

    bool next_is_digit() const { return !at_end() && std::isdigit(static_cast<unsigned char>(s[pos])); }
};

// The years the text form holds; a zone conversion can carry a valid text past them.
std::optional<LocalDateTime> within_years(LocalDateTime t) {
    auto y = year_month_day{floor<days>(t)}.year();
    if (y < year{1} || y > year{9999})
        return std::nullopt;
    return t;
}

bool valid_time(int h, int m, int sec) {
    return h >= 0 && h <= 23 && m >= 0 && m <= 59 && sec >= 0 && sec <= 59;
}

// Converts a UTC instant to this machine's wall-clock time.
LocalDateTime utc_to_local(sys_time<microseconds> utc) {
    auto secs = floor<seconds>(utc);
    auto frac = utc - secs;
    auto local = local_of_instant(static_cast<std::time_t>(secs.time_since_epoch().count()));
    if (!local)
        return LocalDateTime{utc.time_since_epoch()};
    return *local + frac;
}

// Parses an optional zone designator at the cursor: Z, +hh, +hhmm or +hh:mm.
// Returns the offset in minutes east of UTC, nullopt for "no designator", or sets bad.
std::optional<int> zone(Cursor& c, bool& bad) {
    if (c.at_end())
        return std::nullopt;
    char ch = c.peek();
    if (ch == 'Z' || ch == 'z') {
        ++c.pos;
        return 0;
    }
    if (ch != '+' && ch != '-') {
        bad = true;
        return std::nullopt;
    }
    ++c.pos;
    int sign = ch == '-' ? -1 : 1;
    auto hh = c.digits(2);
    if (!hh || *hh > 23) {
        bad = true;
        return std::nullopt;
    }
    int mm = 0;
    if (!c.at_end()) {
        if (c.peek() == ':')
            ++c.pos;
        auto m = c.digits(2);
        if (!m || *m > 59) {
            bad = true;
            return std::nullopt;
        }
        mm = *m;
    }
    return sign * (*hh * 60 + mm);
}

} // namespace

LocalDateTime system_now() {
    return utc_to_local(time_point_cast<microseconds>(system_clock::now()));
}

LocalDateTime make_datetime(int y, unsigned mo, unsigned d, int h, int mi, int s, int us) {
    return LocalDateTime{local_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} +
           microseconds{us};
}

namespace {

// Writes n as exactly `width` decimal digits (n is in range by construction).
char* put_digits(char* out, long long n, int width) {
    for (int i = width - 1; i >= 0; --i, n /= 10)
        out[i] = static_cast<char>('0' + n % 10);
    return out + width;
}

char* put_date(char* out, LocalDate d) {
    year_month_day ymd{d};
    int y = static_cast<int>(ymd.year());
    if (y < 0) { // outside what the files hold; keep it readable rather than wrong
        *out++ = '-';
        y = -y;
    }
    out = put_digits(out, y, y > 9999 ? 5 : 4);
    *out++ = '-';
    out = put_digits(out, static_cast<unsigned>(ymd.month()), 2);
    *out++ = '-';
    return put_digits(out, static_cast<unsigned>(ymd.day()), 2);
}

} // namespace

// Hand-formatted: the stats tick writes one of these every ten seconds all day.
std::string to_iso(LocalDateTime t) {
    auto day = floor<days>(t);
    long long secs = floor<seconds>(t - day).count();
    char buf[32];
    char* out = put_date(buf, day);
    *out++ = 'T';
    out = put_digits(out, secs / 3600, 2);
    *out++ = ':';
    out = put_digits(out, secs / 60 % 60, 2);
    *out++ = ':';
    out = put_digits(out, secs % 60, 2);
    return std::string(buf, out);
}

std::string to_iso_date(LocalDate d) {
    char buf[16];
    return std::string(buf, put_date(buf, d));
}

std::optional<LocalDateTime> parse_iso(std::string_view text, Zones zones) {
    Cursor c{text};
    auto y = c.digits(4);
    if (!y)
        return std::nullopt;
    // Extended (2025-03-07) or basic (20250307) date; the time must use the same form.
    bool extended = c.peek() == '-';
    if (extended)
        ++c.pos;
    auto mo = c.digits(2);
    if (!mo)
        return std::nullopt;
    if (extended) {
        if (c.peek() != '-')
            return std::nullopt;
        ++c.pos;
    }
    auto d = c.digits(2);
    if (!d)
        return std::nullopt;
    year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    if (!ymd.ok())
        return std::nullopt;
    LocalDateTime result{local_days{ymd}};
    if (c.at_end())
        return within_years(result);

    // Any single character separates the date from the time, one of several bytes too (a
    // no-break space pasted from elsewhere); a stray byte is no character.
    const std::size_t separator_length = utf8_char_length(text.substr(c.pos));
    if (separator_length == 0)
        return std::nullopt;
    c.pos += separator_length;
    auto h = c.digits(2);
    if (!h)
        return std::nullopt;
    int mi = 0, sec = 0;
    microseconds frac{0};
    auto separator = [&]() {
        if (extended) {
            if (c.peek() != ':')
                return false;
            ++c.pos;
        }
        return true;
    };
    bool more = extended ? c.peek() == ':' : c.next_is_digit();
    if (more) {
        if (!separator())
            return std::nullopt;
        auto m = c.digits(2);
        if (!m)
            return std::nullopt;
        mi = *m;
        more = extended ? c.peek() == ':' : c.next_is_digit();
        if (more) {
            if (!separator())
                return std::nullopt;
            auto s = c.digits(2);
            if (!s)
                return std::nullopt;
            sec = *s;
            if (c.peek() == '.' || c.peek() == ',') {
                ++c.pos;
                if (!c.next_is_digit())
                    return std::nullopt;
                int count = 0;
                long long us = 0;
                while (c.next_is_digit()) {
                    if (count < 6) {
                        us = us * 10 + (c.peek() - '0');
                        ++count;
                    }
                    ++c.pos;
                }
                for (; count < 6; ++count)
                    us *= 10;
                frac = microseconds{us};
            }
        }
    }
    if (!valid_time(*h, mi, sec))
        return std::nullopt;
    result += hours{*h} + minutes{mi} + seconds{sec} + frac;

    bool bad = false;
    auto offset = zone(c, bad);
    if (bad || !c.at_end())
        return std::nullopt;
    if (offset) {
        if (zones == Zones::Refuse)
            return std::nullopt;
        sys_time<microseconds> utc{result.time_since_epoch() - minutes{*offset}};
        return within_years(utc_to_local(utc));
    }
    return within_years(result);
}

std::optional<LocalDateTime> parse_iso_json(const nlohmann::ordered_json& value) {
    if (value.is_string())
        return parse_iso(value.get_ref<const std::string&>());
    // A number is read as its text (20250307 is a date); false, 0, null and the rest are not
    // dates.
    if (value.is_number() && value != 0)
        return parse_iso(value.dump());
    return std::nullopt;
}

nlohmann::ordered_json iso_or_null(const std::optional<LocalDateTime>& t) {
    if (!t)
        return nullptr;
    return to_iso(*t);
}

double hours_between(LocalDateTime a, LocalDateTime b) {
    return seconds_between(a, b) / 3600.0;
}

double seconds_between(LocalDateTime a, LocalDateTime b) {
    return duration<double>(b - a).count();
}

LocalDateTime add_seconds(LocalDateTime t, double s) {
    return t + microseconds{static_cast<long long>(std::llround(s * 1e6))};
}

} // namespace wobblet
