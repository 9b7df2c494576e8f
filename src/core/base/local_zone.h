#pragma once
// This machine's local time as its system keeps it. Linux: the C library (TZ, /etc/localtime).
// Windows: the system's zone through Win32, as Windows programs read it; the C runtime would
// take a TZ variable (left by Unix tools, and under wine the host's zone name) for a rule of
// its own and get every time of the year wrong.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/time.h"

namespace wobblet {

// The wall-clock time of an instant, to the second; absent outside the years 1 to 9999 (and,
// on Windows, before 1601).
std::optional<LocalDateTime> local_of_instant(std::time_t instant);

// The instant of a wall-clock time, whole seconds (a fraction is dropped). A time that the
// change to summer time skips or repeats is resolved as the system resolves it.
std::time_t instant_of_local(LocalDateTime local);

// Seconds east of UTC at an instant.
long utc_offset_at(std::time_t instant);

// Windows: the system zone's own name (its registry key, "Romance Standard Time"), empty when
// it has none; elsewhere empty.
std::string windows_zone_name();

// Windows: the user's country (ISO 3166 two letters, "ES"), empty when unknown; elsewhere empty.
std::string windows_territory();

// Windows: the IANA name of a Windows zone in a country (CLDR: "Romance Standard Time" is
// "Europe/Madrid" in ES), or for the world at large when the country has none of its own
// ("Europe/Paris"); empty for an unknown zone.
std::string iana_zone_of_windows_zone(std::string_view windows_name, std::string_view territory);

// Windows, for tests: the local zone and country become these, as if the system had them;
// an empty name gives the system's back. False for a zone the system does not know.
bool use_windows_zone(std::string_view windows_name, std::string_view territory = {});

} // namespace wobblet
