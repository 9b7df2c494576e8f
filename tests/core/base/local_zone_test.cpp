#include "core/base/local_zone.h"

#include <gtest/gtest.h>

#include "support/iso_time.h"
#include "support/local_zone.h"

namespace wobblet {
namespace {

// Wall-clock times through the local zone, both ways, around the changes to and from summer
// time (Madrid: 28 March and 31 October 2027; New York: 14 March and 7 November 2027).
TEST(LocalZoneTimes, InstantsAndWallClockTimesAroundTheChanges) {
    struct Case {
        const char* zone;
        long long instant; // seconds since the epoch, UTC
        const char* local;
        long offset;
    } cases[] = {
        {"Europe/Madrid", 1806192000, "2027-03-28T01:00:00", 3600},      // 00:00Z, winter time
        {"Europe/Madrid", 1806199200, "2027-03-28T04:00:00", 7200},      // 02:00Z, summer time
        {"Europe/Madrid", 1824948000, "2027-10-31T03:00:00", 3600},      // 02:00Z, winter again
        {"America/New_York", 1804996800, "2027-03-13T23:00:00", -18000}, // 04:00Z
        {"America/New_York", 1805090400, "2027-03-15T02:00:00", -14400}, // 06:00Z
        {"UTC", 1806192000, "2027-03-28T00:00:00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.local);
        LocalZone zone(c.zone);
        auto local = local_of_instant(std::time_t(c.instant));
        ASSERT_TRUE(local);
        EXPECT_EQ(to_iso(*local), c.local);
        EXPECT_EQ(utc_offset_at(std::time_t(c.instant)), c.offset);
        EXPECT_EQ(instant_of_local(*local), std::time_t(c.instant));
    }
}

#ifdef _WIN32
// Windows' names for its zones, as CLDR pairs them with the tz database's.
TEST(WindowsZones, NamedByCountryOrForTheWorld) {
    struct Case {
        const char* windows;
        const char* territory;
        const char* iana;
    } cases[] = {
        {"Romance Standard Time", "ES", "Europe/Madrid"},
        {"Romance Standard Time", "FR", "Europe/Paris"},
        {"Romance Standard Time", "", "Europe/Paris"},
        {"Romance Standard Time", "JP", "Europe/Paris"}, // no zone of its own there
        {"Eastern Standard Time", "US", "America/New_York"},
        {"Eastern Standard Time", "CA", "America/Toronto"},
        {"W. Europe Standard Time", "DE", "Europe/Berlin"},
        {"No Such Standard Time", "ES", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iana_zone_of_windows_zone(c.windows, c.territory), c.iana)
            << c.windows << " " << c.territory;
}

TEST(WindowsZones, ATestsZoneIsTheOneTheProgramSees) {
    {
        LocalZone zone("Europe/Madrid");
        EXPECT_EQ(windows_zone_name(), "Romance Standard Time");
        EXPECT_EQ(windows_territory(), "ES");
    }
    EXPECT_FALSE(use_windows_zone("No Such Standard Time"));
}
#endif

} // namespace
} // namespace wobblet
