// Times between the C library's local time, libical's times and local wall-clock times,
// and the system's zone by the name libical knows it.
#include "core/reminders/calendar.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "core/base/text.h"
#include "core/reminders/calendar_internal.h"

namespace wobblet {

using namespace std::chrono;

namespace calendar_detail {

namespace {

tm local_tm(std::time_t t) {
    tm out{};
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

} // namespace

long local_offset(std::time_t t) {
#ifdef _WIN32
    tm local = local_tm(t);
    tm utc{};
    gmtime_s(&utc, &t);
    return long(std::difftime(std::mktime(&local), std::mktime(&utc)));
#else
    return local_tm(t).tm_gmtoff;
#endif
}

std::optional<LocalDateTime> local_of_timet(std::time_t t) {
    tm l = local_tm(t);
    int year = l.tm_year + 1900;
    if (year < 1 || year > 9999)
        return std::nullopt;
    return make_datetime(year, unsigned(l.tm_mon + 1), unsigned(l.tm_mday), l.tm_hour, l.tm_min, l.tm_sec);
}

std::time_t timet_of_local(LocalDateTime t) {
    auto day = date_of(t);
    year_month_day ymd{day};
    hh_mm_ss hms{floor<seconds>(t - day)};
    tm l{};
    l.tm_year = int(ymd.year()) - 1900;
    l.tm_mon = int(unsigned(ymd.month())) - 1;
    l.tm_mday = int(unsigned(ymd.day()));
    l.tm_hour = int(hms.hours().count());
    l.tm_min = int(hms.minutes().count());
    l.tm_sec = int(hms.seconds().count());
    l.tm_isdst = -1;
    return std::mktime(&l);
}

namespace {

bool fields_valid(const icaltimetype& t) {
    if (t.year < 1 || t.year > 9999)
        return false;
    if (!year_month_day{year{t.year}, month{unsigned(t.month)}, day{unsigned(t.day)}}.ok())
        return false;
    return t.is_date ||
           (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second <= 60);
}

} // namespace

// The local wall-clock time of a calendar time: a date is its local midnight, a floating
// time is taken as it is, a UTC or zoned time goes through the instant it names.
std::optional<LocalDateTime> local_of(const icaltimetype& t) {
    if (icaltime_is_null_time(t) || !fields_valid(t))
        return std::nullopt;
    if (t.is_date)
        return LocalDateTime(local_days(year{t.year} / t.month / t.day));
    if (!t.zone)
        return make_datetime(t.year, unsigned(t.month), unsigned(t.day), t.hour, t.minute,
                             std::min(t.second, 59));
    return local_of_timet(icaltime_as_timet_with_zone(t, t.zone));
}

// A time in a zone (or floating, or a date) from a local wall-clock time.
icaltimetype ical_of_local(LocalDateTime t, const icaltimezone* zone, bool is_date) {
    if (zone)
        return icaltime_from_timet_with_zone(timet_of_local(t), is_date, zone);
    year_month_day ymd{date_of(t)};
    hh_mm_ss hms{floor<seconds>(t - date_of(t))};
    icaltimetype out = icaltime_null_time();
    out.year = int(ymd.year());
    out.month = int(unsigned(ymd.month()));
    out.day = int(unsigned(ymd.day()));
    out.is_date = is_date;
    if (!is_date) {
        out.hour = int(hms.hours().count());
        out.minute = int(hms.minutes().count());
        out.second = int(hms.seconds().count());
    }
    return out;
}

} // namespace calendar_detail

using namespace calendar_detail;

std::string system_zone_name() {
    quiet_libical();
    std::string name;
    auto after_zoneinfo = [](std::string path) {
        auto at = path.find("zoneinfo/");
        return at == std::string::npos ? std::string() : path.substr(at + 9);
    };
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        name = tz[0] == ':' ? tz + 1 : tz;
        if (name.starts_with("/"))
            name = after_zoneinfo(name);
    } else {
        std::error_code ec;
        fs::path target = fs::read_symlink("/etc/localtime", ec);
        if (!ec)
            name = after_zoneinfo(target.generic_string());
        if (name.empty()) {
            std::ifstream in("/etc/timezone");
            std::getline(in, name);
            name = std::string(trim_blanks(name));
        }
    }
    if (name.empty())
        return {};
    icaltimezone* zone = icaltimezone_get_builtin_timezone(name.c_str());
    if (!zone)
        return {};
    // The C library must read the same rules (TZ may hold a rule of its own under a name).
    std::time_t t = std::time(nullptr);
    for (int d = 0; d <= 366; d += 15) {
        std::time_t instant = t + std::time_t(d) * 86400;
        icaltimetype u = icaltime_from_timet_with_zone(instant, 0, icaltimezone_get_utc_timezone());
        int is_dst = 0;
        if (icaltimezone_get_utc_offset_of_utc_time(zone, &u, &is_dst) != local_offset(instant))
            return {};
    }
    return name;
}

} // namespace wobblet
