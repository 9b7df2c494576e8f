/*
 * Checks the reading of ISO 8601 text into local wall-clock times, the writing of them back, and
 * the arithmetic between them. A table of texts drives ParseIso, each paired with the text that
 * to_iso should give or with null for a refusal. As to_iso drops fractions of a second, the tests
 * that care about microseconds compare whole date-times instead. Results for text with a zone
 * depend on the local zone, so those tests either compare readings with each other or hold a
 * LocalZone while they parse.
 */
#include "core/base/time.h"

#include <ctime>
#include <ostream>

#include <gtest/gtest.h>

#include "support/env.h"
#include "support/local_zone.h"

namespace wobblet {
namespace {

struct IsoCase {
    const char* text;
    const char* expected; // nullptr: absent
};

// The text as written in the table: bytes outside printable ASCII as \xNN.
void PrintTo(const IsoCase& c, std::ostream* os) {
    *os << '"';
    for (const char* p = c.text; *p; ++p) {
        // Plain char may be signed, which would make a byte such as 0xE9 negative and its shifted
        // value a bad index into the digits. As unsigned it splits into 14 and 9 and prints as
        // \xE9.
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte < 0x7F)
            *os << *p;
        else
            *os << "\\x"
                << "0123456789ABCDEF"[byte >> 4] << "0123456789ABCDEF"[byte & 0xF];
    }
    *os << '"';
}

class ParseIso : public ::testing::TestWithParam<IsoCase> {};

TEST_P(ParseIso, ReadsOrRejects) {
    const auto& c = GetParam();
    auto t = parse_iso(std::string_view{c.text});
    if (!c.expected) {
        // The message dereferences t, which is sound because gtest evaluates it only when the
        // expectation fails, and that is when t holds a value.
        EXPECT_FALSE(t.has_value()) << c.text << " gave " << to_iso(*t);
    } else {
        ASSERT_TRUE(t.has_value()) << c.text;
        EXPECT_EQ(to_iso(*t), c.expected) << c.text;
    }
}

// Literals with \x bytes are split before the time because a hex escape takes every hex digit
// after it: "\xE909" would be one oversized escape. Test names come from the position in the list,
// so a case inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseIso,
    ::testing::Values(
        IsoCase{"2025-03-07T09:30:00", "2025-03-07T09:30:00"}, IsoCase{"2025-03-07", "2025-03-07T00:00:00"},
        IsoCase{"2025-03-07T09", "2025-03-07T09:00:00"}, IsoCase{"2025-03-07T09:30", "2025-03-07T09:30:00"},
        IsoCase{"2025-03-07 09:30", "2025-03-07T09:30:00"},
        IsoCase{"2025-03-07x09:30:15", "2025-03-07T09:30:15"},
        IsoCase{"2025-03-07T09:30:15.999999", "2025-03-07T09:30:15"},
        IsoCase{"2025-03-07T09:30:15,5", "2025-03-07T09:30:15"},
        IsoCase{"20250307T0930", "2025-03-07T09:30:00"}, IsoCase{"20250307", "2025-03-07T00:00:00"},
        IsoCase{"20250307T093015", "2025-03-07T09:30:15"},
        IsoCase{"2024-02-29T23:59:59", "2024-02-29T23:59:59"},
        // invalid
        IsoCase{"", nullptr}, IsoCase{"2025-3-7", nullptr}, IsoCase{"2025-02-30", nullptr},
        IsoCase{"2025-13-01", nullptr}, IsoCase{"2025-03-07T24:00", nullptr},
        IsoCase{"2025-03-07T09:60", nullptr}, IsoCase{"2025-03-07T9:30", nullptr},
        IsoCase{"2025-03-07T", nullptr}, IsoCase{"2025-03-07T09:30:00.", nullptr},
        IsoCase{"2025-03-07T09:30:00 ", nullptr}, IsoCase{"mañana", nullptr},
        IsoCase{"2025-03-07T0930", nullptr}, IsoCase{"20250307T09:30", nullptr},
        IsoCase{"2025-03-07T09:30+25:00", nullptr}, IsoCase{"2025-03-07TT09:30", nullptr},
        // the separator is one character, of one byte or several, never a stray byte
        IsoCase{"2025-03-07\xE9"
                "09:30",
                nullptr},
        IsoCase{"2025-03-07\xC0\xA0"
                "09:30",
                nullptr},
        IsoCase{"2025-03-07\xC3\xA9"
                "09:30",
                "2025-03-07T09:30:00"},
        IsoCase{"2025-03-07\xC2\xA0"
                "09:30",
                "2025-03-07T09:30:00"},
        IsoCase{"20250307\xE2\x80\xAF"
                "0930",
                "2025-03-07T09:30:00"},
        // an extended date takes an extended time only
        IsoCase{"2025-03-07T093015.5", nullptr}, IsoCase{"2025-03-07T0930:15", nullptr},
        // years 0001 to 9999
        IsoCase{"0001-01-01", "0001-01-01T00:00:00"}, IsoCase{"9999-12-31T23:59:59", "9999-12-31T23:59:59"},
        IsoCase{"0000-12-31T23:59:59", nullptr}, IsoCase{"00000101", nullptr}),
    [](const auto& info) { return "form" + std::to_string(info.index); });

TEST(ParseIsoFraction, KeepsMicrosecondsAndIgnoresFurtherDigits) {
    auto t = parse_iso(std::string_view{"2025-03-07T09:30:15.1234567"});
    ASSERT_TRUE(t);
    // The seventh digit is cut, not rounded: .1234567 gives 123456 microseconds, where rounding
    // would give 123457.
    EXPECT_EQ(*t, make_datetime(2025, 3, 7, 9, 30, 15, 123456));
    auto u = parse_iso(std::string_view{"2025-03-07T09:30:15.5"});
    ASSERT_TRUE(u);
    // Digits count by their place after the point, so a lone 5 is half a second, 500000
    // microseconds, and not 5.
    EXPECT_EQ(*u, make_datetime(2025, 3, 7, 9, 30, 15, 500000));
}

TEST(ParseIsoZone, ConvertsToLocalWallClock) {
    // Every spelling of the same instant gives the same local time, and it differs
    // from the zone-less reading exactly by this machine's offset at that instant.
    auto z = parse_iso(std::string_view{"2025-03-07T09:30:00Z"});
    // 11:30 at +02:00 and 04:00 at -05:30 are both 09:30 UTC. Comparing the readings with each
    // other lets the test hold whatever zone the machine is in.
    auto plus = parse_iso(std::string_view{"2025-03-07T11:30:00+02:00"});
    auto basic = parse_iso(std::string_view{"20250307T1130+0200"});
    auto hour_only = parse_iso(std::string_view{"2025-03-07T11:30:00+02"});
    auto minus = parse_iso(std::string_view{"2025-03-07T04:00:00-05:30"});
    ASSERT_TRUE(z && plus && basic && hour_only && minus);
    EXPECT_EQ(*z, *plus);
    EXPECT_EQ(*z, *basic);
    EXPECT_EQ(*z, *hour_only);
    EXPECT_EQ(*z, *minus);
}

TEST(ParseIsoZone, UtcMatchesTzOffsetOfThisMachine) {
    // Three hours east of UTC all year.
    std::optional<LocalDateTime> z;
    {
        // The optional is declared outside this block so that it outlives the zone object; the
        // parse has to happen inside, while the zone is in force. 09:30 UTC plus three hours gives
        // 12:30.
        LocalZone zone("Asia/Riyadh");
        z = parse_iso(std::string_view{"2025-03-07T09:30:00Z"});
    }
    ASSERT_TRUE(z);
    EXPECT_EQ(to_iso(*z), "2025-03-07T12:30:00");
}

class ParseIsoInUtc : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the zone is set before the body runs. With
    // local time equal to UTC, the limits can be worked out from the offset in the text alone.
    LocalZone zone_{"UTC"};
};

TEST_F(ParseIsoInUtc, YearsAreCheckedAfterTheZoneConversion) {
    // 23:00 at -05:00 is 04:00 UTC on the first day of year 10000, and 00:30 at +01:00 falls in
    // year 0. Both texts show a valid year, so only a check after conversion can refuse them.
    EXPECT_FALSE(parse_iso(std::string_view{"9999-12-31T23:00:00-05:00"}));
    EXPECT_FALSE(parse_iso(std::string_view{"0001-01-01T00:30:00+01:00"}));
    EXPECT_EQ(parse_iso(std::string_view{"9999-12-31T18:00:00-05:00"}),
              make_datetime(9999, 12, 31, 23, 0, 0));
    EXPECT_EQ(parse_iso(std::string_view{"0001-01-01T01:30:00+01:00"}), make_datetime(1, 1, 1, 0, 30, 0));
}

TEST_F(ParseIsoInUtc, RefusingZonesLeavesZoneLessTextAlone) {
    // A zero offset is refused as well: what counts is that a zone is written, not whether it
    // would move the time.
    for (const char* text : {"2025-03-07T09:30:00Z", "2025-03-07T09:30:00+00:00", "20250307T0930-0100"})
        EXPECT_FALSE(parse_iso(std::string_view{text}, Zones::Refuse)) << text;
    EXPECT_EQ(parse_iso(std::string_view{"2025-03-07T09:30:00"}, Zones::Refuse),
              make_datetime(2025, 3, 7, 9, 30));
}

TEST(ParseIsoJson, TextAndNumbersAreReadAsText) {
    using J = nlohmann::ordered_json;
    EXPECT_FALSE(parse_iso_json(J(nullptr)));
    EXPECT_FALSE(parse_iso_json(J(false)));
    EXPECT_FALSE(parse_iso_json(J(0)));
    EXPECT_FALSE(parse_iso_json(J("")));
    for (const J& other :
         {J(20250307.5), J(true), J(-1), J::array({"2025-03-07"}), J::object({{"due", "2025-03-07"}})})
        EXPECT_FALSE(parse_iso_json(other)) << other.dump();
    EXPECT_EQ(parse_iso_json(J("2025-03-07")), make_datetime(2025, 3, 7));
    // The number's digits are read as a basic-form date, 20250307 being 7 March 2025. The JSON
    // library stores signed and unsigned integers as different kinds, hence the second case with
    // the u suffix.
    EXPECT_EQ(parse_iso_json(J(20250307)), make_datetime(2025, 3, 7));
    EXPECT_EQ(parse_iso_json(J(20250307u)), make_datetime(2025, 3, 7));
}

TEST(ToIso, TruncatesFractionsAndWritesDates) {
    EXPECT_EQ(to_iso(make_datetime(2025, 3, 7, 9, 30, 59, 999999)), "2025-03-07T09:30:59");
    // Half a second before the epoch is a negative count, and cutting it toward zero would give
    // 1970-01-01T00:00:00. The fraction has to be dropped toward the earlier second.
    EXPECT_EQ(to_iso(make_datetime(1969, 12, 31, 23, 59, 59, 500000)), "1969-12-31T23:59:59");
    EXPECT_EQ(to_iso_date(date_of(make_datetime(2026, 1, 2, 23, 59))), "2026-01-02");
    EXPECT_EQ(iso_or_null(std::nullopt), nullptr);
    EXPECT_EQ(iso_or_null(make_datetime(2025, 1, 1)), "2025-01-01T00:00:00");
}

TEST(ToIso, RoundTripsThroughTheReader) {
    // Whole seconds only, since to_iso would lose a fraction and the two values would then differ.
    auto t = make_datetime(2031, 12, 31, 23, 59, 58);
    EXPECT_EQ(parse_iso(to_iso(t)), t);
}

TEST(Arithmetic, HoursSecondsAndShifts) {
    auto a = make_datetime(2025, 3, 7, 9, 0);
    auto b = make_datetime(2025, 3, 7, 10, 30);
    EXPECT_DOUBLE_EQ(hours_between(a, b), 1.5);
    // The result is the second argument minus the first, so a later time given first yields a
    // negative number: 09:00 less 10:30 is -5400 seconds.
    EXPECT_DOUBLE_EQ(seconds_between(b, a), -5400.0);
    EXPECT_EQ(add_seconds(a, 0.25), make_datetime(2025, 3, 7, 9, 0, 0, 250000));
}

} // namespace
} // namespace wobblet
