// Times between the system's local time, libical's times and local wall-clock times, and
// the system's zone by the name libical knows it.
#include "core/reminders/calendar.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/base/local_zone.h"
#include "core/base/text.h"
#include "core/files/config.h"
#include "core/reminders/calendar_internal.h"

namespace wobblet {

using namespace std::chrono;

namespace calendar_detail {

long local_offset(std::time_t t) {
    return utc_offset_at(t);
}

std::optional<LocalDateTime> local_of_timet(std::time_t t) {
    return local_of_instant(t);
}

std::time_t timet_of_local(LocalDateTime t) {
    return instant_of_local(t);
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

namespace {

#ifdef _WIN32
// libical opens its files with the ANSI code page's names: the folder in that code page, or
// by its short name when the code page cannot spell it.
std::string ansi_path(const fs::path& path) {
    auto in_code_page = [](const std::wstring& wide) -> std::optional<std::string> {
        BOOL lossy = FALSE;
        int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), int(wide.size()), nullptr, 0,
                                    nullptr, &lossy);
        if (n <= 0 || lossy)
            return std::nullopt;
        std::string out(std::size_t(n), '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), int(wide.size()), out.data(), n,
                            nullptr, nullptr);
        return out;
    };
    if (auto plain = in_code_page(path.wstring()))
        return *plain;
    std::wstring short_name(MAX_PATH, L'\0');
    DWORD n = GetShortPathNameW(path.c_str(), short_name.data(), DWORD(short_name.size()));
    if (n == 0 || n >= short_name.size())
        return {};
    short_name.resize(n);
    return in_code_page(short_name).value_or(std::string());
}
#endif

} // namespace

void prepare_libical() {
    static const bool once = [] {
        icalerror_set_errors_are_fatal(0);
#ifdef _WIN32
        // zoneinfo\ beside the program (dist\, bin\); an installed program's parent folders
        // are where libical looks by itself.
        std::error_code ec;
        const fs::path zones = executable_dir() / "zoneinfo";
        if (fs::is_directory(zones, ec))
            if (std::string path = ansi_path(zones); !path.empty())
                set_zone_directory(path.c_str());
#endif
        return true;
    }();
    (void)once;
}

std::string system_zone_name() {
    std::lock_guard lock(libical_mutex());
    quiet_libical();
    std::string name;
#ifdef _WIN32
    // Windows names its zones its own way ("Romance Standard Time"); CLDR gives the IANA name
    // by the user's country.
    name = iana_zone_of_windows_zone(windows_zone_name(), windows_territory());
    if (name == "Etc/UTC" || name == "Etc/GMT")
        name = "UTC";
#else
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
#endif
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
