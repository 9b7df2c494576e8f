/*
 * Converts between instants and wall-clock times with Win32's calendar and zone functions. Both
 * directions take the zone from current_zone(), pick that zone's rules for the year in question
 * and let Windows apply them; the offset from UTC is then the difference between the two readings.
 * A zone chosen for tests replaces the system's in these conversions. The choice and the cached
 * system zone sit in one shared state behind a mutex.
 */
#include "core/base/local_zone.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>

#include "core/base/wide_text.h"

namespace wobblet {

using namespace std::chrono;

namespace {

// Seconds from 1601-01-01 (FILETIME's start) to 1970-01-01.
constexpr long long FILETIME_EPOCH = 11644473600LL;
constexpr long long TICKS_PER_SECOND = 10000000LL;

// The mutex guards the other fields. `chosen` and `chosen_territory` are set and cleared together,
// and while they are set they win over what the system says.
struct Zone {
    std::mutex mutex;
    std::optional<DYNAMIC_TIME_ZONE_INFORMATION> chosen; // a test's
    std::optional<std::string> chosen_territory;
    DYNAMIC_TIME_ZONE_INFORMATION system{};
    steady_clock::time_point read_at{};
    bool read = false;
};

Zone& zone_state() {
    static Zone zone;
    return zone;
}

// The zone now: the system's is read again at most once a second, so a change of zone in the
// settings reaches the program while a burst of conversions costs one query.
DYNAMIC_TIME_ZONE_INFORMATION current_zone() {
    Zone& z = zone_state();
    // Held during the query too, since it writes z.system; callers get a copy and work on it
    // without the lock.
    std::lock_guard lock(z.mutex);
    if (z.chosen)
        return *z.chosen;
    const auto now = steady_clock::now();
    if (!z.read || now - z.read_at >= seconds(1)) {
        // A failed query leaves a zeroed zone, whose bias of 0 means UTC, and it is kept for the
        // same second as a good answer.
        if (GetDynamicTimeZoneInformation(&z.system) == TIME_ZONE_ID_INVALID)
            z.system = DYNAMIC_TIME_ZONE_INFORMATION{};
        z.read_at = now;
        z.read = true;
    }
    return z.system;
}

std::optional<SYSTEMTIME> system_time_of(std::time_t instant) {
    // FILETIME cannot hold anything before 1601. Past this check the sum below is not negative,
    // even for instants before 1970: -1 becomes second 11644473599.
    if (instant < -FILETIME_EPOCH)
        return std::nullopt;
    const unsigned long long ticks =
        (static_cast<unsigned long long>(instant) + FILETIME_EPOCH) * TICKS_PER_SECOND;
    // FILETIME is two 32-bit halves, low one first.
    FILETIME ft{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&ft, &st))
        return std::nullopt;
    return st;
}

std::optional<std::time_t> instant_of_system_time(const SYSTEMTIME& st) {
    FILETIME ft{};
    if (!SystemTimeToFileTime(&st, &ft))
        return std::nullopt;
    const unsigned long long ticks =
        (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<std::time_t>(static_cast<long long>(ticks / TICKS_PER_SECOND) - FILETIME_EPOCH);
}

// The zone's rules for one year (a zone's rules change over the years). The Ex forms of the
// conversions that take the dynamic zone do the same, but wine 8 has none of them.
TIME_ZONE_INFORMATION rules_for(const DYNAMIC_TIME_ZONE_INFORMATION& zone, WORD year) {
    TIME_ZONE_INFORMATION rules{};
    // When Windows gives no rules for that year, the zone's current ones, copied below field by
    // field, serve instead.
    if (GetTimeZoneInformationForYear(year, const_cast<DYNAMIC_TIME_ZONE_INFORMATION*>(&zone), &rules))
        return rules;
    // The dynamic form starts with the plain one.
    rules.Bias = zone.Bias;
    std::copy(std::begin(zone.StandardName), std::end(zone.StandardName), rules.StandardName);
    rules.StandardDate = zone.StandardDate;
    rules.StandardBias = zone.StandardBias;
    std::copy(std::begin(zone.DaylightName), std::end(zone.DaylightName), rules.DaylightName);
    rules.DaylightDate = zone.DaylightDate;
    rules.DaylightBias = zone.DaylightBias;
    return rules;
}

// The seconds of a wall-clock time read as if it were UTC.
long long naive_seconds(LocalDateTime t) {
    return floor<seconds>(t.time_since_epoch()).count();
}

} // namespace

std::optional<LocalDateTime> local_of_instant(std::time_t instant) {
    auto utc = system_time_of(instant);
    if (!utc)
        return std::nullopt;
    const TIME_ZONE_INFORMATION rules = rules_for(current_zone(), utc->wYear);
    SYSTEMTIME local{};
    if (!SystemTimeToTzSpecificLocalTime(&rules, &*utc, &local))
        return std::nullopt;
    if (local.wYear < 1 || local.wYear > 9999)
        return std::nullopt;
    return make_datetime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
}

std::time_t instant_of_local(LocalDateTime t) {
    const DYNAMIC_TIME_ZONE_INFORMATION zone = current_zone();
    year_month_day ymd{date_of(t)};
    hh_mm_ss hms{floor<seconds>(t - date_of(t))};
    // The years that SYSTEMTIME's calendar covers; others, and times that Windows fails to
    // convert, fall through to the plain offset. Bias is the minutes to add to local time to get
    // UTC: with -60, 12:00 becomes 11:00.
    if (int(ymd.year()) >= 1601 && int(ymd.year()) <= 30827) {
        SYSTEMTIME local{};
        local.wYear = static_cast<WORD>(int(ymd.year()));
        local.wMonth = static_cast<WORD>(unsigned(ymd.month()));
        local.wDay = static_cast<WORD>(unsigned(ymd.day()));
        local.wHour = static_cast<WORD>(hms.hours().count());
        local.wMinute = static_cast<WORD>(hms.minutes().count());
        local.wSecond = static_cast<WORD>(hms.seconds().count());
        const TIME_ZONE_INFORMATION rules = rules_for(zone, local.wYear);
        SYSTEMTIME utc{};
        if (TzSpecificLocalTimeToSystemTime(&rules, &local, &utc))
            if (auto instant = instant_of_system_time(utc))
                return *instant;
    }
    // Before Windows' calendar starts: the zone's standard offset.
    return static_cast<std::time_t>(naive_seconds(t) + static_cast<long long>(zone.Bias) * 60);
}

long utc_offset_at(std::time_t instant) {
    // With no local time to compare, the standard offset answers: Bias counts minutes west, so -60
    // gives 3600 seconds east.
    auto local = local_of_instant(instant);
    if (!local)
        return -current_zone().Bias * 60L;
    // Local 12:00 read as if it were UTC, less the true instant at 10:00 UTC, gives 7200.
    return static_cast<long>(naive_seconds(*local) - static_cast<long long>(instant));
}

std::string windows_zone_name() {
    const DYNAMIC_TIME_ZONE_INFORMATION zone = current_zone();
    return utf8(std::wstring_view(zone.TimeZoneKeyName));
}

std::string windows_territory() {
    {
        Zone& z = zone_state();
        std::lock_guard lock(z.mutex);
        // A chosen territory counts even when empty: a test that names a zone alone gets no
        // country, not the user's.
        if (z.chosen_territory)
            return *z.chosen_territory;
    }
    const GEOID geo = GetUserGeoID(GEOCLASS_NATION);
    if (geo == GEOID_NOT_AVAILABLE)
        return {};
    wchar_t iso[8] = {};
    if (GetGeoInfoW(geo, GEO_ISO2, iso, 8, 0) <= 0)
        return {};
    return utf8(std::wstring_view(iso));
}

bool use_windows_zone(std::string_view windows_name, std::string_view territory) {
    Zone& z = zone_state();
    // An empty name ends the test's choice, territory included.
    if (windows_name.empty()) {
        std::lock_guard lock(z.mutex);
        z.chosen.reset();
        z.chosen_territory.reset();
        return true;
    }
    const std::wstring wanted = wide(windows_name);
    DYNAMIC_TIME_ZONE_INFORMATION each{};
    for (DWORD i = 0; EnumDynamicTimeZoneInformation(i, &each) == ERROR_SUCCESS; ++i) {
        // The key name must match exactly, case included. The lock is taken only on a match, so an
        // unknown name leaves the earlier choice as it was.
        if (wanted == each.TimeZoneKeyName) {
            std::lock_guard lock(z.mutex);
            z.chosen = each;
            z.chosen_territory = std::string(territory);
            return true;
        }
    }
    return false;
}

} // namespace wobblet
