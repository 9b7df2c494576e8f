/*
 * Runs the iCalendar reader, writer and importer on fixture files and on calendars built in place,
 * and compares times, repeats and counts with values worked out by hand. The reading tests look at
 * what read_calendar gives for a fixed zone and a fixed now; the import tests push calendars
 * through import_calendar into a store over a temporary file, then look at the list, the summary
 * and the bytes on disk. The export tests write reminders out and read them back, and the last
 * group feeds damaged and very large input. Expected times are local to the LocalZone at the top
 * of the block, so that line has to come before the reading it governs.
 */
#include "core/reminders/calendar.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "support/iso_time.h"
#include "support/local_zone.h"
#include "support/temp_dir.h"

namespace wobblet {
namespace {

// WOBBLET_FIXTURES_DIR is a macro the build has to define; name is relative to it.
std::string fixture(const char* name) {
    return slurp(fs::path(WOBBLET_FIXTURES_DIR) / name);
}

// A calendar of the given event lines.
std::string calendar(const std::string& body) {
    // The body is pasted in as it stands, so it must be empty or end in CRLF; otherwise its last
    // line would run into END:VCALENDAR.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Wobblet tests//ES\r\n" + body + "END:VCALENDAR\r\n";
}

// Has no DTSTART of its own: the caller gives it in lines, with CRLF after each property. DTSTAMP
// is fixed, so equal arguments give equal bytes, which the tests that import the same file twice
// build on. Nothing is escaped here, so uid and summary must be plain text.
std::string event(const std::string& uid, const std::string& summary, const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:" + summary + "\r\n" +
           lines + "END:VEVENT\r\n";
}

// Gives the first entry with that text, or null. The pointer goes into read.entries, so the
// CalendarRead must outlive it.
const CalendarEntry* find(const CalendarRead& read, const std::string& text) {
    for (const auto& e : read.entries)
        if (e.text == text)
            return &e;
    return nullptr;
}

// An entry that comes once turns into the same "null" the tables use. Repeats are compared as
// text, so the order of keys and the spacing of dump() count: "kind" has to come before "every".
std::string repeat_text(const std::optional<Json>& repeat) {
    return repeat ? repeat->dump() : "null";
}

// What one entry should look like; text doubles as the key that finds it, so it must be unique
// within a calendar.
struct Expected {
    const char* text;
    // ISO text in the zone of the test, whatever zone the event was written in.
    const char* due;
    const char* repeat; // JSON text, "null" for once
    // True when the calendar's rule could not be held as a repeat and only its next time came. A
    // plain single event has "null" above and false here.
    bool approximated;
};

// Order in the calendar does not matter, since entries are looked up by text. skipped is the
// number of components that were read but gave no entry.
void expect_entries(const CalendarRead& read, std::initializer_list<Expected> expected, int skipped) {
    // EXPECT and not ASSERT, so that on a wrong count the loop still runs and names the entry that
    // is missing.
    EXPECT_EQ(read.entries.size(), expected.size());
    for (const Expected& want : expected) {
        SCOPED_TRACE(want.text);
        const CalendarEntry* got = find(read, want.text);
        // ASSERT leaves this function only: the remaining entries and the skipped count go
        // unchecked, and the calling test carries on.
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(to_iso(got->due), want.due);
        EXPECT_EQ(repeat_text(got->repeat), want.repeat);
        EXPECT_EQ(got->approximated, want.approximated);
        // Ids have a fixed length, however long or short the UID they come from.
        EXPECT_EQ(got->id.size(), 32u);
    }
    EXPECT_EQ(read.skipped, skipped);
}

TEST(CalendarRead, Rfc5545ExampleCalendars) {
    LocalZone zone("Europe/Madrid");
    const LocalDateTime now = at("2026-03-20T12:00:00");
    // Past events are skipped; the anniversary (yearly) repeats from its next day at 09:00;
    // the to-do is not done, so it stays, due at its DUE (floating).
    expect_entries(read_calendar(fixture("rfc5545-events.ics"), now, CalendarSource::Import),
                   {{"Our Blissful Anniversary", "2026-11-02T09:00:00",
                     R"({"kind":"yearly","every":1,"month":11,"day":2})", false}},
                   3);
    // One past event each in this and the next two files: no entry, and one counted as skipped.
    expect_entries(read_calendar(fixture("rfc5545-conference.ics"), now, CalendarSource::Import), {}, 1);
    expect_entries(read_calendar(fixture("rfc5545-new-york.ics"), now, CalendarSource::Import), {}, 1);
    expect_entries(read_calendar(fixture("rfc5545-meeting.ics"), now, CalendarSource::Import), {}, 1);
    expect_entries(read_calendar(fixture("rfc5545-todo.ics"), now, CalendarSource::Import),
                   {{"Submit Income Taxes", "1998-04-15T00:00:00", "null", false}}, 0);
    // A journal is neither an event nor a to-do, so it gives no entry and does not count as
    // skipped either.
    expect_entries(read_calendar(fixture("rfc5545-journal.ics"), now, CalendarSource::Import), {}, 0);

    // The same calendars just before their events: times come through the zones. The file's
    // own New York zone starts in October 1998; before that its first offset (-04:00) holds,
    // and the file's rules win over the system's: 08:30-04:00 is 12:30Z.
    expect_entries(
        read_calendar(fixture("rfc5545-new-york.ics"), at("1998-03-01T00:00:00"), CalendarSource::Import),
        {{"XYZ Project Review", "1998-03-12T13:30:00", "null", false}}, 0);
    // Now is seven and a half hours after the expected due: an event that has begun but not ended
    // keeps its start as its due and is not counted as skipped.
    expect_entries(
        read_calendar(fixture("rfc5545-conference.ics"), at("1996-09-19T00:00:00"), CalendarSource::Import),
        {{"Networld+Interop Conference", "1996-09-18T16:30:00", "null", false}}, 0); // ongoing
}

// Now is Friday 2026-03-20 at noon. Weekdays in a repeat count from Monday as 0, so Tuesday and
// Thursday are [1,3] and the first Friday is week 1, weekday 4. Rules with more than a repeat can
// hold, such as every other week or a Friday the 13th, come as their next single time with
// approximated set.
TEST(CalendarRead, Rfc5545RecurrenceRulesBecomeOurKindsOnlyWhenExact) {
    LocalZone zone("America/New_York");
    CalendarRead read =
        read_calendar(fixture("rfc5545-recurrences.ics"), at("2026-03-20T12:00:00"), CalendarSource::Import);
    // Two of these are due at 12:00:00, exactly now: an occurrence at the very moment of the
    // reading still counts as the next one. The six skipped are the series that ended before it.
    expect_entries(
        read,
        {
            {"Every other day - forever", "2026-03-22T09:00:00", R"({"kind":"daily","every":2})", false},
            {"Weekly on Tuesday and Thursday", "2026-03-24T09:00:00",
             R"({"kind":"weekly","every":1,"weekdays":[1,3]})", false},
            {"Every other week on Monday, Wednesday, and Friday", "2026-03-23T09:00:00", "null", true},
            {"Monthly on the first Friday", "2026-04-03T09:00:00",
             R"({"kind":"monthly","every":1,"week":1,"weekday":4})", false},
            {"Every Friday the 13th, forever", "2026-11-13T09:00:00", "null", true},
            {"Every 20 minutes from 9:00 AM to 4:40 PM every day", "2026-03-20T12:00:00", "null", true},
            {"Every hour and a half", "2026-03-20T12:00:00", R"({"kind":"interval","every":90})", false},
        },
        6);
}

// In 2027 New York changes its clocks on 14 March and Madrid on 28 March, so the gap of six hours
// is five in between. An event at 09:00 in New York is at 15:00 in Madrid on 13 March, at 14:00 on
// the 15th and at 15:00 again on the 29th.
TEST(CalendarRead, ZonesAroundDaylightSavingChanges) {
    {
        LocalZone zone("Europe/Madrid");
        CalendarRead read = read_calendar(fixture("dst-madrid-new-york.ics"), at("2027-03-01T12:00:00"),
                                          CalendarSource::Import);
        // None may be skipped: all the events of the file are still ahead of 1 March.
        expect_entries(read,
                       {
                           {"NY before its change", "2027-03-13T15:00:00", "null", false},
                           {"NY between the two changes", "2027-03-15T14:00:00", "null", false},
                           {"NY after both changes", "2027-03-29T15:00:00", "null", false},
                           {"Madrid just before its change", "2027-03-28T01:30:00", "null", false},
                           {"Madrid just after its change", "2027-03-28T03:30:00", "null", false},
                           {"Madrid after the autumn change", "2027-11-01T10:00:00", "null", false},
                           {"A zone only this file knows", "2027-03-10T10:00:00", "null", false},
                           {"UTC in summer", "2027-07-10T14:00:00", "null", false},
                           // New York's days move against Madrid's for weeks: no daily repeat here.
                           {"NY every day", "2027-03-01T15:00:00", "null", true},
                           {"Madrid Mondays and Wednesdays", "2027-03-01T18:30:00",
                            R"({"kind":"weekly","every":1,"weekdays":[0,2]})", false},
                       },
                       0);
    }
    {
        // The same file from the other side. 06:00 in New York is 12:00 in Madrid, so now is the
        // same instant as in the block above and only the local zone differs.
        LocalZone zone("America/New_York");
        CalendarRead read = read_calendar(fixture("dst-madrid-new-york.ics"), at("2027-03-01T06:00:00"),
                                          CalendarSource::Import);
        const CalendarEntry* daily = find(read, "NY every day");
        ASSERT_NE(daily, nullptr);
        // At home the rule keeps its wall time all year, so the repeat that Madrid could not hold
        // is exact here.
        EXPECT_EQ(repeat_text(daily->repeat), R"({"kind":"daily","every":1})");
        EXPECT_EQ(to_iso(daily->due), "2027-03-01T09:00:00");
        const CalendarEntry* madrid = find(read, "Madrid just after its change");
        ASSERT_NE(madrid, nullptr);
        // 03:30 in Madrid just after the change is 01:30Z, and New York, already on summer time,
        // reads 21:30 of the day before.
        EXPECT_EQ(to_iso(madrid->due), "2027-03-27T21:30:00");
        const CalendarEntry* weekly = find(read, "Madrid Mondays and Wednesdays");
        ASSERT_NE(weekly, nullptr);
        // The roles are swapped: 18:30 in Madrid is 12:30 here on 1 March but 13:30 between the
        // two changes, so a weekly repeat at one fixed time would be wrong for two weeks.
        EXPECT_TRUE(weekly->approximated);
        EXPECT_EQ(to_iso(weekly->due), "2027-03-01T12:30:00");
    }
}

// Without an alarm an event is due at its start, and an all-day one at 09:00. With one, the first
// alarm decides, counted from the start, from the end or as an absolute time.
TEST(CalendarRead, AlarmsAllDayEventsAndToDos) {
    LocalZone zone("Europe/Madrid");
    const LocalDateTime now = at("2027-05-01T08:00:00");
    // Worked values: five minutes before an end at 11:00 is 10:55; 18:00Z in May is 20:00 in
    // Madrid; an all-day event starts at 00:00, so 15 hours before it is 09:00 on the previous
    // day, not 15 hours before the 09:00 default.
    struct Case {
        const char* lines;
        const char* due;
    } cases[] = {
        {"DTSTART:20270510T100000\r\n", "2027-05-10T10:00:00"}, // floating: local as written
        {"DTSTART:20270510T100000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n",
         "2027-05-10T09:50:00"},
        {"DTSTART:20270510T100000\r\nDTEND:20270510T110000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
         "TRIGGER;RELATED=END:-PT5M\r\nEND:VALARM\r\n",
         "2027-05-10T10:55:00"},
        {"DTSTART:20270510T100000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
         "TRIGGER;VALUE=DATE-TIME:20270509T180000Z\r\nEND:VALARM\r\n",
         "2027-05-09T20:00:00"},
        // Only the first alarm counts.
        {"DTSTART:20270510T100000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n"
         "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT1M\r\nEND:VALARM\r\n",
         "2027-05-09T10:00:00"},
        {"DTSTART;VALUE=DATE:20270510\r\n", "2027-05-10T09:00:00"},
        {"DTSTART;VALUE=DATE:20270510\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15H\r\nEND:VALARM\r\n",
         "2027-05-09T09:00:00"},
        {"DTSTART;TZID=Europe/Madrid:20270510T100000\r\n", "2027-05-10T10:00:00"}, // the system's zones
        // Still going on: it comes, due at its start.
        {"DTSTART:20270501T070000\r\nDTEND:20270501T090000\r\n", "2027-05-01T07:00:00"},
        {"DTSTART:20270430T070000\r\nDURATION:P2D\r\n", "2027-04-30T07:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // A calendar of its own for each case, so the same UID can serve all of them.
        CalendarRead read =
            read_calendar(calendar(event("a@x", "Cita", c.lines)), now, CalendarSource::Import);
        // Guards the [0] below. In a test body a failed ASSERT ends the whole test, so later cases
        // do not run.
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(to_iso(read.entries[0].due), c.due);
    }

    // One open to-do, one without a date, and two done ones that say so in different ways: t3 by
    // its STATUS, t4 by a COMPLETED time with no STATUS.
    std::string todos =
        "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Pagar\r\nDUE:20270502T120000Z\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:t2\r\nSUMMARY:Sin fecha\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:t3\r\nSUMMARY:Hecha\r\nDUE:20270502T120000\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:t4\r\nSUMMARY:Hecha tambien\r\nDUE:20270502T120000\r\n"
        "COMPLETED:20270401T100000Z\r\nEND:VTODO\r\n";
    CalendarRead read = read_calendar(calendar(todos), now, CalendarSource::Import);
    // 12:00Z is 14:00 in Madrid in summer. The three skipped are the undated one and the two done.
    expect_entries(read, {{"Pagar", "2027-05-02T14:00:00", "null", false}}, 3);
    // t3 and t4. The undated t2 is skipped but must not be reported as completed.
    EXPECT_EQ(read.completed_ids.size(), 2u);
}

// Each rule is put on the same series, which starts on Thursday 2027-04-01 at 10:00. It must
// either come as a repeat that names the same times, or give its next time alone and be marked
// approximated.
TEST(CalendarRead, RulesMapOnlyWhenOurKindHoldsThemExactly) {
    LocalZone zone("Europe/Madrid");
    const LocalDateTime now = at("2027-05-05T12:00:00"); // a Wednesday
    // How the values come about: INTERVAL=3 from 1 April reaches 7 May after 36 days. COUNT=100
    // ends 99 days after the start, on 9 July. Every 45 minutes from 10:00 passes 12:00 and lands
    // on 12:15, as 45 divides a day evenly. Every second Thursday gives 1, 15 and 29 April, then
    // 13 May. UNTIL at 00:00Z on 31 December is 01:00 in Madrid.
    struct Case {
        // One or more property lines. CRLF goes between them but not at the end, where the loop
        // adds it.
        const char* rule;
        const char* repeat; // null when only the next occurrence comes
        // The next occurrence from now. Now is 12:00 and most series run at 10:00, so today's is
        // already past: a rule for Wednesdays gives the 12th, not the 5th.
        const char* due;
    } cases[] = {
        {"RRULE:FREQ=DAILY", R"({"kind":"daily","every":1})", "2027-05-06T10:00:00"},
        {"RRULE:FREQ=DAILY;INTERVAL=3", R"({"kind":"daily","every":3})", "2027-05-07T10:00:00"},
        {"RRULE:FREQ=WEEKLY;BYDAY=MO,FR", R"({"kind":"weekly","every":1,"weekdays":[0,4]})",
         "2027-05-07T10:00:00"},
        {"RRULE:FREQ=WEEKLY", R"({"kind":"weekly","every":1,"weekdays":[3]})", "2027-05-06T10:00:00"},
        {"RRULE:FREQ=WEEKLY;BYDAY=WE", R"({"kind":"weekly","every":1,"weekdays":[2]})",
         "2027-05-12T10:00:00"},
        {"RRULE:FREQ=MINUTELY;INTERVAL=45", R"({"kind":"interval","every":45})", "2027-05-05T12:15:00"},
        {"RRULE:FREQ=HOURLY;INTERVAL=2", R"({"kind":"interval","every":120})", "2027-05-05T12:00:00"},
        {"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TH", nullptr, "2027-05-13T10:00:00"},
        // an end: the last start allowed (UNTIL), or the one that makes up the COUNT
        {"RRULE:FREQ=DAILY;COUNT=100", R"({"kind":"daily","every":1,"until":"2027-07-09T10:00:00"})",
         "2027-05-06T10:00:00"},
        {"RRULE:FREQ=DAILY;UNTIL=20271231T000000Z",
         R"({"kind":"daily","every":1,"until":"2027-12-31T01:00:00"})", "2027-05-06T10:00:00"},
        {"RRULE:FREQ=DAILY;UNTIL=20270510", R"({"kind":"daily","every":1,"until":"2027-05-10T10:00:00"})",
         "2027-05-06T10:00:00"},
        {"RRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=6",
         R"({"kind":"weekly","every":1,"weekdays":[3],"until":"2027-05-06T10:00:00"})",
         "2027-05-06T10:00:00"},
        {"RRULE:FREQ=MINUTELY;INTERVAL=30;UNTIL=20270505T130000",
         R"({"kind":"interval","every":30,"until":"2027-05-05T13:00:00"})", "2027-05-05T12:00:00"},
        // months and years
        {"RRULE:FREQ=MONTHLY", R"({"kind":"monthly","every":1,"day":1})", "2027-06-01T10:00:00"},
        {"RRULE:FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=5", R"({"kind":"monthly","every":2,"day":5})",
         "2027-06-05T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYMONTHDAY=-1", R"({"kind":"monthly","every":1,"day":-1})",
         "2027-05-31T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1", R"({"kind":"monthly","every":1,"day":31})",
         "2027-05-31T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYMONTHDAY=30,28,29;BYSETPOS=-1", R"({"kind":"monthly","every":1,"day":30})",
         "2027-05-30T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYDAY=-1FR", R"({"kind":"monthly","every":1,"week":-1,"weekday":4})",
         "2027-05-28T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYDAY=2TU", R"({"kind":"monthly","every":1,"week":2,"weekday":1})",
         "2027-05-11T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=1", R"({"kind":"monthly","every":1,"week":1,"weekday":0})",
         "2027-06-07T10:00:00"},
        {"RRULE:FREQ=MONTHLY;COUNT=3",
         R"({"kind":"monthly","every":1,"day":1,"until":"2027-06-01T10:00:00"})", "2027-06-01T10:00:00"},
        {"RRULE:FREQ=YEARLY", R"({"kind":"yearly","every":1,"month":4,"day":1})", "2028-04-01T10:00:00"},
        {"RRULE:FREQ=YEARLY;BYMONTH=6", R"({"kind":"yearly","every":1,"month":6,"day":1})",
         "2027-06-01T10:00:00"},
        {"RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1",
         R"({"kind":"yearly","every":1,"month":2,"day":29})", "2028-02-29T10:00:00"},
        {"RRULE:FREQ=YEARLY;INTERVAL=2;BYMONTH=12;BYMONTHDAY=-1",
         R"({"kind":"yearly","every":2,"month":12,"day":-1})", "2027-12-31T10:00:00"},
        // what our months cannot hold: a day some months lack (they are skipped), several
        // days or weekdays, a fifth weekday, weekdays in a year, seconds
        {"RRULE:FREQ=MONTHLY;BYMONTHDAY=31", nullptr, "2027-05-31T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15", nullptr, "2027-05-15T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYMONTHDAY=29,30,31;BYSETPOS=-1", nullptr, "2027-05-31T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU", nullptr, "2027-05-10T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYDAY=5FR", nullptr, "2027-07-30T10:00:00"},
        {"RRULE:FREQ=MONTHLY;BYMONTH=6", nullptr, "2027-06-01T10:00:00"},
        {"RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", nullptr, "2027-11-25T10:00:00"},
        {"RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", nullptr, "2028-02-29T10:00:00"},
        // every month's 1st by the format; libical takes DTSTART's month for it
        {"RRULE:FREQ=YEARLY;BYMONTHDAY=1", nullptr, "2028-04-01T10:00:00"},
        {"RRULE:FREQ=SECONDLY;INTERVAL=3600", nullptr, "2027-05-05T12:00:00"},
        {"RRULE:FREQ=MONTHLY\r\nEXDATE:20270601T100000", nullptr, "2027-07-01T10:00:00"},
        {"RRULE:FREQ=DAILY\r\nEXDATE:20270506T100000", nullptr, "2027-05-07T10:00:00"},
        {"RRULE:FREQ=DAILY;INTERVAL=30\r\nRDATE:20270505T150000", nullptr, "2027-05-05T15:00:00"},
    };
    // Day numbers that some months lack show the line between the two groups. BYMONTHDAY=31 skips
    // June, so no repeat holds it, while 28,29,30,31 with BYSETPOS=-1 picks the last of those days
    // that exists, 30 June for one, and that is a monthly repeat on day 31.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Thursday 2027-04-01 at 10:00, floating.
        std::string lines = "DTSTART:20270401T100000\r\n" + std::string(c.rule) + "\r\n";
        CalendarRead read =
            read_calendar(calendar(event("r@x", "Regla", lines)), now, CalendarSource::Import);
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(repeat_text(read.entries[0].repeat), c.repeat ? c.repeat : "null");
        // Holds because all rules in this table go on repeating: a null repeat here means one that
        // could not be held, not a single event.
        EXPECT_EQ(read.entries[0].approximated, c.repeat == nullptr);
        EXPECT_EQ(to_iso(read.entries[0].due), c.due);
    }
    // A rule whose occurrences are all past is a past event.
    CalendarRead done = read_calendar(
        calendar(event("p@x", "Pasada", "DTSTART:20270401T100000\r\nRRULE:FREQ=DAILY;COUNT=3\r\n")), now,
        CalendarSource::Import);
    // COUNT=3 ends on 3 April, a month before now.
    EXPECT_TRUE(done.entries.empty());
    // No entry comes, yet the event is still reported, so it can be told from one that is not in
    // the calendar at all.
    EXPECT_EQ(done.past_ids.size(), 1u);
    // An alarm the day before moves the weekdays with it.
    CalendarRead eve =
        read_calendar(calendar(event("e@x", "Vispera",
                                     "DTSTART:20270401T100000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\n"
                                     "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n")),
                      now, CalendarSource::Import);
    ASSERT_EQ(eve.entries.size(), 1u);
    // Monday and Thursday less one day are Sunday and Wednesday, 6 and 0-based 2, listed in
    // ascending order.
    EXPECT_EQ(repeat_text(eve.entries[0].repeat), R"({"kind":"weekly","every":1,"weekdays":[2,6]})");
    // The alarm for Thursday the 6th was today at 10:00 and is past. The next is for Monday the
    // 10th, so it rings on Sunday the 9th.
    EXPECT_EQ(to_iso(eve.entries[0].due), "2027-05-09T10:00:00");
}

TEST(CalendarRead, CancelledPastAndMovedInstances) {
    LocalZone zone("Europe/Madrid");
    const LocalDateTime now = at("2027-05-05T12:00:00");
    // The last two events share a UID. The one with RECURRENCE-ID replaces the series' occurrence
    // of 6 May and moves it from 10:00 to 17:00, which is why the series itself goes on at the
    // 7th.
    std::string body =
        event("c@x", "Cancelada", "DTSTART:20270510T100000\r\nSTATUS:CANCELLED\r\n") +
        event("old@x", "Pasada", "DTSTART:20270410T100000\r\n") +
        event("s@x", "Serie", "DTSTART:20270501T100000\r\nRRULE:FREQ=DAILY\r\n") +
        event("s@x", "Serie movida", "RECURRENCE-ID:20270506T100000\r\nDTSTART:20270506T170000\r\n");
    CalendarRead read = read_calendar(calendar(body), now, CalendarSource::Import);
    // A series with a moved instance is no daily of ours any more: its next occurrence skips
    // the moved one, which comes on its own.
    expect_entries(read,
                   {{"Serie", "2027-05-07T10:00:00", "null", true},
                    {"Serie movida", "2027-05-06T17:00:00", "null", false}},
                   2);
    // The two skipped above, told apart by reason: one cancelled here, one past below.
    EXPECT_EQ(read.cancelled_ids.size(), 1u);
    EXPECT_EQ(read.past_ids.size(), 1u);
    // The UID alone does not make the id. With equal ids the series and its moved instance could
    // not stand in one list as two reminders.
    EXPECT_NE(find(read, "Serie")->id, find(read, "Serie movida")->id);
}

// A store over a temporary reminders.json with one reminder made by hand.
struct StoreFixture {
    // Order matters: members are built from top to bottom, and store needs both dir and now. It
    // also means the store goes before the directory its file lives in.
    TempDir dir;
    // The hour most imports run at. Tests that need a later one pass it themselves; this value
    // does not move.
    LocalDateTime now = at("2027-05-05T12:00:00");
    ReminderStore store{dir.path() / "reminders.json", now};
    // Lets a test find the reminder made by hand after an import and see that it was left alone.
    std::string hand_id;

    // Due an hour after now, so it is still pending when the imports run.
    StoreFixture() { hand_id = store.add(Reminder("A mano", at("2027-05-05T13:00:00"), now)).id; }
    // First reminder with that text, or null. The pointer goes into store.items, so look it up
    // again after anything that may add or remove reminders.
    const Reminder* by_text(const std::string& text) const {
        for (const auto& r : store.items)
            if (r.text == text)
                return &r;
        return nullptr;
    }
};

TEST(CalendarImport, SecondImportUpdatesWhatTheFirstMadeAndNothingElse) {
    LocalZone zone("Europe/Madrid");
    StoreFixture f;
    // A single event, a daily series, a monthly one on two weekdays that no repeat can hold, and
    // one that is past. Hence three imported, one skipped and one approximated.
    std::string first =
        calendar(event("a@x", "Dentista", "DTSTART:20270510T100000\r\n") +
                 event("b@x", "Gimnasio", "DTSTART:20270501T180000\r\nRRULE:FREQ=DAILY\r\n") +
                 event("c@x", "Mensual", "DTSTART:20270501T090000\r\nRRULE:FREQ=MONTHLY;BYDAY=MO,TU\r\n") +
                 event("d@x", "Viejo", "DTSTART:20270101T090000\r\n"));
    CalendarSummary s1 = import_calendar(f.store, first, f.now);
    EXPECT_EQ(s1.text(), "Importados 3 recordatorios (0 actualizados, 1 omitido)\n"
                         "1 se repite de una forma que no sé seguir: solo su próxima vez");
    // The three imported and the one made by hand.
    ASSERT_EQ(f.store.items.size(), 4u);
    // The import has saved, and the store must not take its own writing for a change made by
    // someone else.
    EXPECT_FALSE(f.store.changed_on_disk());

    // The user answers some: completes today's gym once it fell due, snoozes the dentist.
    Reminder* gym = f.store.get(f.by_text("Gimnasio")->id);
    // The series began on 1 May, but at noon on the 5th its next time is that evening.
    EXPECT_EQ(to_iso(gym->due), "2027-05-05T18:00:00");
    // Completing a repeating reminder does not finish it: the same item moves on to its next
    // occurrence, a day later.
    f.store.complete(*gym, at("2027-05-05T18:05:00"));
    EXPECT_EQ(to_iso(gym->due), "2027-05-06T18:00:00");
    f.store.snooze(*f.store.get(f.by_text("Dentista")->id), 10, f.now);
    // Copied because the imports below may change the list that gym points into.
    const std::string gym_id = gym->id;

    // The same file again: nothing changes, nothing doubles.
    const std::string before = slurp(f.store.path());
    CalendarSummary s2 = import_calendar(f.store, first, f.now);
    EXPECT_EQ(s2.text(), "Importados 3 recordatorios (3 actualizados, 1 omitido)\n"
                         "1 se repite de una forma que no sé seguir: solo su próxima vez");
    // updated counts reminders that were found again, changed or not, so it can be 3 while nothing
    // changed.
    EXPECT_FALSE(s2.changed);
    EXPECT_EQ(slurp(f.store.path()), before);

    // The calendar moves the dentist, renames the gym and cancels the monthly one.
    std::string second =
        calendar(event("a@x", "Dentista", "DTSTART:20270511T100000\r\n") +
                 event("b@x", "Gimnasio y sauna", "DTSTART:20270501T180000\r\nRRULE:FREQ=DAILY\r\n") +
                 event("c@x", "Mensual",
                       "DTSTART:20270501T090000\r\nRRULE:FREQ=MONTHLY;BYDAY=MO,TU\r\nSTATUS:CANCELLED\r\n"));
    CalendarSummary s3 = import_calendar(f.store, second, f.now);
    // The cancelled one is not among the imported; it counts as removed.
    EXPECT_EQ(s3.imported, 2);
    EXPECT_EQ(s3.updated, 2);
    EXPECT_EQ(s3.removed, 1);
    ASSERT_EQ(f.store.items.size(), 3u);
    const Reminder* dentist = f.by_text("Dentista");
    ASSERT_NE(dentist, nullptr);
    EXPECT_EQ(to_iso(dentist->due), "2027-05-11T10:00:00");
    EXPECT_FALSE(dentist->snooze_until); // moved: the old snooze is void
    // Found by id and not by text: a rename keeps the reminder and its id.
    const Reminder* renamed = f.store.get(gym_id);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->text, "Gimnasio y sauna");
    EXPECT_EQ(to_iso(renamed->due), "2027-05-06T18:00:00"); // still answered for today
    const Reminder* hand = f.store.get(f.hand_id);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->text, "A mano");
    EXPECT_EQ(to_iso(hand->due), "2027-05-05T13:00:00");
}

// A rule that no repeat can hold leaves one single time in the list, so later imports have to
// bring the next one, and may do so only after the user has answered the current one.
TEST(CalendarImport, AnsweredAndUnansweredOccurrencesOfRulesWeCannotHold) {
    LocalZone zone("Europe/Madrid");
    StoreFixture f;
    // The excluded date lies before the start and takes no occurrence away. It is there because a
    // rule with an EXDATE is not held as a repeat.
    std::string monthly = calendar(event(
        "m@x", "Alquiler", "DTSTART:20270505T100000\r\nRRULE:FREQ=MONTHLY\r\nEXDATE:20270405T100000\r\n"));
    import_calendar(f.store, monthly, at("2027-05-05T09:00:00"));
    std::string id = f.by_text("Alquiler")->id;
    EXPECT_EQ(to_iso(f.store.get(id)->due), "2027-05-05T10:00:00");
    // It fell due and has not been answered: a later import leaves it for the user.
    import_calendar(f.store, monthly, at("2027-05-05T10:30:00"));
    // At 10:30 the calendar's next time is already 5 June. Taking it now would make the unanswered
    // reminder of 10:00 vanish.
    EXPECT_EQ(to_iso(f.store.get(id)->due), "2027-05-05T10:00:00");
    // Once it is done, the next import brings the next month.
    f.store.complete(*f.store.get(id), at("2027-05-05T10:31:00"));
    import_calendar(f.store, monthly, at("2027-05-05T10:40:00"));
    // The same id with a new due: the finished reminder is opened again, not joined by a second
    // one.
    EXPECT_EQ(to_iso(f.store.get(id)->due), "2027-06-05T10:00:00");
    EXPECT_FALSE(f.store.get(id)->is_done());
}

// Here the rules are held as repeats, so the list moves on by itself, and an import has to tell a
// due that the user's answers led to from one that is simply wrong.
TEST(CalendarImport, AnsweredMonthlyAndYearlyRepeatsStayAsTheUserLeftThem) {
    LocalZone zone("Europe/Madrid");
    StoreFixture f;
    std::string text =
        calendar(event("m@x", "Alquiler", "DTSTART:20270405T100000\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=5\r\n") +
                 event("y@x", "Cumpleaños",
                       "DTSTART;VALUE=DATE:20240229\r\nRRULE:FREQ=YEARLY;BYMONTH=2;"
                       "BYMONTHDAY=28,29;BYSETPOS=-1\r\n"));
    CalendarSummary first = import_calendar(f.store, text, at("2027-05-05T09:00:00"));
    // Both rules have an exact repeat: the 5th of the month, and 29 February or the 28th in years
    // without one.
    EXPECT_EQ(first.approximated, 0);
    ASSERT_NE(f.by_text("Alquiler"), nullptr);
    ASSERT_NE(f.by_text("Cumpleaños"), nullptr);
    Reminder* rent = f.store.get(f.by_text("Alquiler")->id);
    EXPECT_EQ(to_iso(rent->due), "2027-05-05T10:00:00");
    EXPECT_EQ(repeat_text(rent->repeat), R"({"kind":"monthly","every":1,"day":5})");
    // The next February after now falls in a leap year, so the day is the 29th; 09:00 is the hour
    // for all-day events.
    EXPECT_EQ(to_iso(f.by_text("Cumpleaños")->due), "2028-02-29T09:00:00");
    // Done once (June's now) and snoozed: the same file again leaves both answers.
    f.store.complete(*rent, at("2027-05-05T10:05:00"));
    EXPECT_EQ(to_iso(rent->due), "2027-06-05T10:00:00");
    f.store.snooze(*rent, 30, at("2027-05-05T10:06:00"));
    const std::string before = slurp(f.store.path());
    CalendarSummary again = import_calendar(f.store, text, at("2027-05-05T10:10:00"));
    // The due of 5 June is an occurrence of the rule, so it stays, and the snooze with it.
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(slurp(f.store.path()), before);
    // Looked up afresh, since the import may have changed the list.
    rent = f.store.get(f.by_text("Alquiler")->id);
    EXPECT_EQ(to_iso(rent->due), "2027-06-05T10:00:00");
    EXPECT_TRUE(rent->snooze_until);
    // A due the rule never names is no answer of the user's: the calendar's time comes back.
    rent->due = at("2027-06-06T10:00:00");
    // Puts the altered due on disk too, so list and file agree before the import runs.
    f.store.save();
    import_calendar(f.store, text, at("2027-05-05T10:10:00"));
    // On 5 May at 10:10 that day's occurrence is past, so the calendar's next is 5 June.
    EXPECT_EQ(to_iso(f.store.get(f.by_text("Alquiler")->id)->due), "2027-06-05T10:00:00");
}

// A watched file is the full list of what it made: what is gone from it is removed. Reminders from
// a plain import or made by hand are outside its reach.
TEST(CalendarImport, WatchedFileRemovesWhatLeftItButNotImportsOrHandMadeOnes) {
    LocalZone zone("Europe/Madrid");
    StoreFixture f;
    // With no source given this counts as an import, not as the watched file.
    import_calendar(f.store, calendar(event("i@x", "Importado", "DTSTART:20270510T100000\r\n")), f.now);
    // The third event has the UID of the one just imported, to show that the source is part of
    // what identifies a reminder.
    std::string both = calendar(event("w1@x", "Uno", "DTSTART:20270510T100000\r\n") +
                                event("w2@x", "Dos", "DTSTART:20270511T100000\r\n") +
                                event("i@x", "Mismo UID, otra fuente", "DTSTART:20270512T100000\r\n"));
    CalendarSummary s = import_calendar(f.store, both, f.now, CalendarSource::Watched);
    EXPECT_EQ(s.imported, 3);
    // None found again: the shared UID did not match the imported reminder, so the list holds the
    // one made by hand, the import and three new ones.
    EXPECT_EQ(s.updated, 0);
    ASSERT_EQ(f.store.items.size(), 5u);
    // An event that fell due and has not been answered is no longer in the future, but it
    // is still in the file: it stays.
    std::string later = calendar(event("w1@x", "Uno", "DTSTART:20270510T100000\r\n"));
    CalendarSummary gone =
        import_calendar(f.store, later, at("2027-05-10T11:00:00"), CalendarSource::Watched);
    // Dos and the watched copy of the shared UID. Importado, with that same UID, stays.
    EXPECT_EQ(gone.removed, 2);
    // Uno, an hour past its due: it gives no entry, so removal cannot go by the entries alone.
    EXPECT_EQ(gone.skipped, 1);
    EXPECT_NE(f.by_text("Uno"), nullptr);
    EXPECT_EQ(f.by_text("Dos"), nullptr);
    EXPECT_NE(f.by_text("Importado"), nullptr);
    EXPECT_NE(f.store.get(f.hand_id), nullptr);
    // An empty calendar empties what the file made, only that.
    import_calendar(f.store, calendar(""), f.now, CalendarSource::Watched);
    EXPECT_EQ(f.by_text("Uno"), nullptr);
    // The reminder made by hand and the plain import.
    EXPECT_EQ(f.store.items.size(), 2u);
}

// A watched file may be caught while it is half written. Taking that for a calendar with fewer
// events would remove reminders, so it has to be refused whole.
TEST(CalendarImport, WhatIsNotACalendarChangesNothing) {
    LocalZone zone("Europe/Madrid");
    StoreFixture f;
    // Gives the watched source a reminder to lose if one of the inputs were read as an empty
    // calendar.
    import_calendar(f.store, calendar(event("a@x", "Uno", "DTSTART:20270510T100000\r\n")), f.now,
                    CalendarSource::Watched);
    const std::string before = slurp(f.store.path());
    const std::string good = calendar(event("a@x", "Uno", "DTSTART:20270510T100000\r\n"));
    // The cut of 6 characters leaves the last line as "END:VCALE", so one damaged closing line is
    // enough to refuse. The text with a NUL needs its length spelled out, as a plain C string
    // would stop there; the 36 takes in the literal's closing NUL as well.
    const std::string inputs[] = {
        "",
        "[]",
        "hola\nque tal\n",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana\r\nEND:VCARD\r\n",
        good.substr(0, good.size() / 2), // half written
        good.substr(0, good.size() - 6),
        std::string("BEGIN:VCALENDAR\r\n\0\r\nEND:VCALENDAR\r\n", 36),
        "\x89PNG\r\n\x1a\n",
    };
    for (const std::string& text : inputs) {
        SCOPED_TRACE(text);
        try {
            // Has to throw. Coming back normally is a failure, and an exception of another type is
            // not caught here and fails the test.
            import_calendar(f.store, text, f.now, CalendarSource::Watched);
            ADD_FAILURE() << "read as a calendar";
        } catch (const CalendarError& e) {
            // One message for all inputs, whatever is wrong with them.
            EXPECT_EQ(std::string(e.what()),
                      "El archivo no es un calendario iCalendar (.ics) o está incompleto");
        }
        EXPECT_EQ(slurp(f.store.path()), before);
        EXPECT_EQ(f.store.items.size(), 2u);
    }
}

// Reminders of every repeat kind, some answered, as the user may have them.
std::vector<Reminder> sample_reminders(LocalDateTime now) {
    // Sixteen pending reminders and a done one, all due after the usual now of 2027-05-05 at noon.
    // Each due is a time its own repeat names; an off-rule due would not come back the same from a
    // calendar.
    std::vector<Reminder> out;
    // The returned pointer holds until the next add, which may move the vector's items. The one
    // use of it is on the last call.
    auto add = [&](const char* text, const char* due, const char* repeat) {
        Reminder r(text, at(due), now, repeat ? std::optional<Json>(Json::parse(repeat)) : std::nullopt);
        out.push_back(r);
        return &out.back();
    };
    // The text has the characters iCalendar must escape (comma, semicolon, backslash), along with
    // quotes and letters of two and four bytes in UTF-8.
    add("Una vez, ñandú 🦆, con \"comillas\"; comas, y barra \\", "2027-05-10T10:00:00", nullptr);
    add("Cada dia", "2027-05-06T08:30:00", R"({"kind":"daily","every":1})");
    add("Cada 3 dias", "2027-05-07T21:00:00", R"({"kind":"daily","every":3})");
    add("Semanal", "2027-05-10T18:00:00", R"({"kind":"weekly","every":1,"weekdays":[0,2,6]})");
    add("Cada 90 min", "2027-05-05T12:30:00", R"({"kind":"interval","every":90})");
    add("Cada 2 horas", "2027-05-05T13:00:00", R"({"kind":"interval","every":120})");
    add("En verano", "2027-07-10T09:15:00", nullptr);
    add("Antibiótico", "2027-05-06T08:00:00", R"({"kind":"daily","every":1,"until":"2027-06-30T23:59:59"})");
    add("Alquiler", "2027-06-01T09:00:00", R"({"kind":"monthly","every":1,"day":1})");
    add("Nómina", "2027-05-31T09:00:00", R"({"kind":"monthly","every":1,"day":31})");
    add("Fin de mes", "2027-05-31T20:00:00",
        R"({"kind":"monthly","every":3,"day":-1,"until":"2027-12-31T23:59:59"})");
    add("Reunión", "2027-06-07T10:00:00", R"({"kind":"monthly","every":2,"week":1,"weekday":0})");
    add("Caja", "2027-05-28T18:00:00", R"({"kind":"monthly","every":1,"week":-1,"weekday":4})");
    add("Cumpleaños", "2028-02-29T09:00:00", R"({"kind":"yearly","every":1,"month":2,"day":29})");
    add("Pilar", "2027-10-12T09:00:00", R"({"kind":"yearly","every":2,"month":10,"day":12})");
    add("Semanal con fin", "2027-05-10T18:00:00",
        R"({"kind":"weekly","every":1,"weekdays":[0],"until":"2027-08-30T18:00:00"})");
    // Must stay last: the export leaves it out, and the test compares the other sixteen by their
    // position.
    add("Hecho", "2027-05-10T10:00:00", nullptr)->done_at = now;
    return out;
}

TEST(CalendarExport, ImportOfTheExportGivesTheSameReminders) {
    // Two zones with clock changes on different dates, and one with none.
    for (const char* tz : {"Europe/Madrid", "America/New_York", "UTC"}) {
        SCOPED_TRACE(tz);
        LocalZone zone(tz);
        const LocalDateTime now = at("2027-05-05T12:00:00");
        std::vector<Reminder> mine = sample_reminders(now);
        std::string text = write_calendar(mine, now);
        // In UTC the times are written with a Z. In the other zones the file carries the
        // definition of the zone it names.
        if (std::string_view(tz) == "UTC") {
            EXPECT_NE(text.find("DTSTART:20270510T100000Z"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("BEGIN:VTIMEZONE"), std::string::npos);
            EXPECT_NE(text.find(std::string("TZID:") + tz), std::string::npos);
        }

        // Into an empty list: the same pending reminders, with their ids.
        std::vector<Reminder> fresh;
        // Merges into a bare vector, so no store or file takes part.
        CalendarSummary s = merge_calendar(fresh, read_calendar(text, now, CalendarSource::Import), now,
                                           CalendarSource::Import, false);
        // Sixteen of the seventeen: the done one is not exported.
        EXPECT_EQ(s.imported, 16);
        EXPECT_EQ(s.approximated, 0);
        // Guards the indexing of both lists below.
        ASSERT_EQ(fresh.size(), 16u);
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            SCOPED_TRACE(mine[i].text);
            // The id survives because the export puts it in the UID; an id made anew would double
            // the reminders when a user imports their own export.
            EXPECT_EQ(fresh[i].id, mine[i].id);
            EXPECT_EQ(fresh[i].text, mine[i].text);
            EXPECT_EQ(to_iso(fresh[i].due), to_iso(mine[i].due));
            EXPECT_EQ(repeat_text(fresh[i].repeat), repeat_text(mine[i].repeat));
        }
        // Into the list it came from: every one found again, none changed.
        std::vector<Reminder> same = mine;
        CalendarSummary again = merge_calendar(same, read_calendar(text, now, CalendarSource::Import), now,
                                               CalendarSource::Import, false);
        // All found by id in the original list, with nothing to change: exporting and importing
        // again leaves a list as it was.
        EXPECT_EQ(again.updated, 16);
        EXPECT_FALSE(again.changed);
    }
}

// One date in summer and one in winter, so that a single fixed offset could not be right for both.
TEST(CalendarExport, TimesStandForTheRightInstantInTheSystemZone) {
    LocalZone zone("Europe/Madrid");
    const LocalDateTime now = at("2027-05-05T12:00:00");
    std::vector<Reminder> one{Reminder("Verano", at("2027-07-10T09:15:00"), now),
                              Reminder("Invierno", at("2027-12-10T09:15:00"), now)};
    std::string text = write_calendar(one, now);
    // Wall time with its zone, not UTC, so 09:15 reads as 09:15 on both dates.
    EXPECT_NE(text.find("DTSTART;TZID=Europe/Madrid:20270710T091500"), std::string::npos) << text;
    EXPECT_NE(text.find("DTSTART;TZID=Europe/Madrid:20271210T091500"), std::string::npos);
    EXPECT_NE(text.find("UID:" + one[0].id + "@wobblet"), std::string::npos);
    EXPECT_NE(text.find("ACTION:DISPLAY"), std::string::npos);
    // Read in New York, the same instants.
    LocalZone ny("America/New_York");
    CalendarRead read = read_calendar(text, now, CalendarSource::Import);
    // 09:15 in Madrid is 07:15Z in July and 08:15Z in December. New York is four and then five
    // hours behind UTC, so both come to 03:15.
    EXPECT_EQ(to_iso(find(read, "Verano")->due), "2027-07-10T03:15:00");
    EXPECT_EQ(to_iso(find(read, "Invierno")->due), "2027-12-10T03:15:00");
}

TEST(CalendarHostile, DamagedInputNeverCrashesNorLosesReminders) {
    LocalZone zone("Europe/Madrid");
    StoreFixture f;
    // Cut below at every seventh length, starting from the empty text, so cuts fall within names,
    // values and line ends.
    std::string good = fixture("dst-madrid-new-york.ics");
    // Every cut of a real file: a calendar error or a calendar, never a crash.
    for (std::size_t n = 0; n < good.size(); n += 7) {
        // A CalendarError is a proper answer to a cut file, and so is a normal return. Another
        // exception would leave the loop and fail the test.
        try {
            read_calendar(good.substr(0, n), f.now, CalendarSource::Import);
        } catch (const CalendarError&) {
        }
    }
    // A summary folded into thousands of pieces, and bytes that are not UTF-8.
    std::string folded = "SUMMARY:";
    // A line break followed by a space is a fold, which the reader takes out. The pieces join into
    // one summary of 40,003 characters: "ab" 20,000 times and then "fin".
    for (int i = 0; i < 20000; ++i)
        folded += "ab\r\n ";
    folded += "fin\r\n";
    // 0xC3 opens a character of two bytes but a space follows; 0xFF and 0xFE occur nowhere in
    // UTF-8.
    std::string bad_utf8 = "SUMMARY:caf\xC3 \xFF\xFE mal\r\n";
    std::string body = "BEGIN:VEVENT\r\nUID:f@x\r\nDTSTART:20270510T100000\r\n" + folded + "END:VEVENT\r\n" +
                       "BEGIN:VEVENT\r\nUID:u@x\r\nDTSTART:20270511T100000\r\n" + bad_utf8 + "END:VEVENT\r\n";
    // Both events must come in: a faulty summary is mended and does not cost the reminder.
    CalendarSummary s = import_calendar(f.store, calendar(body), f.now);
    EXPECT_EQ(s.imported, 2);
    ReminderStore reread(f.store.path(), f.now); // what was written reads back
    ASSERT_EQ(reread.items.size(), 3u);
    // The reminder made before the import is still there, and still first.
    EXPECT_EQ(reread.items[0].id, f.hand_id);
    EXPECT_TRUE(reread.items[1].text.starts_with("abababab"));
    // The 40,003 characters are cut to a bounded length, counted here in bytes.
    EXPECT_LE(reread.items[1].text.size(), 1003u);
    // Each of the three bad bytes turns into U+FFFD, written EF BF BD in UTF-8, and the text
    // around them stays.
    EXPECT_EQ(reread.items[2].text, "caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD mal");
}

TEST(CalendarHostile, ThousandsOfEventsAndFiftyMegabytes) {
    LocalZone zone("Europe/Madrid");
    StoreFixture f;
    // About 50 MB: thousands of events, each with a long description.
    std::string body;
    // A single line of over 9000 bytes with no folds, which the reader has to accept although
    // writers normally fold.
    const std::string description = "DESCRIPTION:" + std::string(9000, 'x') + "\r\n";
    int events = 0;
    // An event takes about 9,100 bytes, so the loop makes some 5,760 of them.
    while (body.size() < 50u * 1024 * 1024) {
        // events is raised here, before the odd or even test below, so event 0 gets 10:00 and
        // event 1 gets 11:00.
        std::string n = std::to_string(events++);
        body += "BEGIN:VEVENT\r\nUID:e" + n + "@x\r\nDTSTART:20270601T" + (events % 2 ? "10" : "11") +
                "0000\r\nSUMMARY:Evento " + n + "\r\n" + description + "END:VEVENT\r\n";
    }
    CalendarSummary s = import_calendar(f.store, calendar(body), f.now);
    // Thousands of events share just two due times and must all stay apart, as their UIDs differ.
    EXPECT_EQ(s.imported, events);
    ReminderStore reread(f.store.path(), f.now);
    // The one extra is the reminder made by hand.
    EXPECT_EQ(reread.items.size(), std::size_t(events) + 1);
    EXPECT_EQ(reread.get(f.hand_id)->text, "A mano");
}

} // namespace
} // namespace wobblet
