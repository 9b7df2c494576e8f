/*
 * Converts between instants and wall-clock times with localtime_r and mktime, which know the
 * zone's rules. The functions about Windows zones have nothing to tell here and answer empty or
 * false.
 */
#include "core/base/local_zone.h"

namespace wobblet {

using namespace std::chrono;

std::optional<LocalDateTime> local_of_instant(std::time_t instant) {
    tm l{};
    if (!localtime_r(&instant, &l))
        return std::nullopt;
    int year = l.tm_year + 1900;
    if (year < 1 || year > 9999)
        return std::nullopt;
    return make_datetime(year, unsigned(l.tm_mon + 1), unsigned(l.tm_mday), l.tm_hour, l.tm_min, l.tm_sec);
}

std::time_t instant_of_local(LocalDateTime local) {
    auto day = date_of(local);
    year_month_day ymd{day};
    hh_mm_ss hms{floor<seconds>(local - day)};
    tm l{};
    // tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
    l.tm_year = int(ymd.year()) - 1900;
    l.tm_mon = int(unsigned(ymd.month())) - 1;
    l.tm_mday = int(unsigned(ymd.day()));
    l.tm_hour = int(hms.hours().count());
    l.tm_min = int(hms.minutes().count());
    l.tm_sec = int(hms.seconds().count());
    // Minus one leaves it to mktime to find out whether summer time holds; 0 would put a summer
    // time an hour off.
    l.tm_isdst = -1;
    return std::mktime(&l);
}

long utc_offset_at(std::time_t instant) {
    tm l{};
    localtime_r(&instant, &l);
    return l.tm_gmtoff;
}

std::string windows_zone_name() {
    return {};
}

std::string windows_territory() {
    return {};
}

std::string iana_zone_of_windows_zone(std::string_view, std::string_view) {
    return {};
}

bool use_windows_zone(std::string_view, std::string_view) {
    return false;
}

} // namespace wobblet
