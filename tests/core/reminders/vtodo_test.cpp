/*
 * Feeds iCalendar text to read_task, write_task and next_in_series and checks the reminders and
 * the text that come out. Reading tests turn one VTODO into a Reminder and compare its local
 * times. Writing tests usually start from another client's object, change one field of the
 * reminder read from it, and look for the properties that must survive or change. Series tests
 * complete a repeating task and read the resulting object back. Expected local times are Madrid's,
 * so those tests depend on the zone the fixture sets.
 */
#include "core/reminders/vtodo.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "core/reminders/calendar.h"
#include "support/iso_time.h"
#include "support/local_zone.h"

namespace wobblet {
namespace {

// GoogleTest builds a new fixture object for each test, so the zone is in force before the test
// body runs and is released after it. The expected values rest on Madrid being one hour ahead of
// UTC until 28 March 2027 and two hours ahead after that.
class MadridTime : public ::testing::Test {
protected:
    LocalZone zone_{"Europe/Madrid"};
};

std::string object(const std::string& todo_lines, const std::string& more = {}) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other device//EN\r\n" + more + "BEGIN:VTODO\r\n" +
           todo_lines + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

// The current time handed to write_task and next_in_series. It lies before every due time used in
// these tests, so a due date still in the future is the normal case here.
const LocalDateTime NOW = make_datetime(2027, 3, 1, 10, 0);

using VtodoRead = MadridTime;

TEST_F(VtodoRead, MapsTheFieldsOfAnotherClientsTask) {
    // The due time names a zone but the object carries no VTIMEZONE, so the zone has to be
    // resolved from its name alone.
    TaskRead read = read_task(object("UID:phone-1\r\nDTSTAMP:20270101T000000Z\r\nCREATED:20270201T080000Z\r\n"
                                     "SUMMARY:Comprar pan\r\nDUE;TZID=Europe/Madrid:20270305T093000\r\n"
                                     "DESCRIPTION:integral\r\n"));
    ASSERT_TRUE(read.reminder);
    const Reminder& r = *read.reminder;
    EXPECT_EQ(read.uid, "phone-1");
    EXPECT_EQ(r.text, "Comprar pan");
    EXPECT_EQ(to_iso(r.due), "2027-03-05T09:30:00");
    // CREATED ends in Z, so 08:00 UTC becomes 09:00 in Madrid's winter time.
    EXPECT_EQ(to_iso(r.created_at), "2027-02-01T09:00:00");
    EXPECT_FALSE(r.is_done());
    EXPECT_FALSE(r.repeat);
    // The task has no priority property of its own, and the reminder gets the default.
    EXPECT_EQ(r.priority, "normal");
    // The id is stable and the import's own for that UID.
    EXPECT_EQ(r.id, reminder_id_for_uid("phone-1"));
    EXPECT_EQ(r.id.size(), 32u);
    EXPECT_NE(reminder_id_for_uid("phone-2"), r.id);
}

TEST_F(VtodoRead, TimesInEveryFormBecomeLocal) {
    struct Case {
        const char* due_line;
        const char* local;
    };
    // All four forms are pinned to Madrid's clock. 08:30 UTC gains an hour; a time without a zone
    // is taken as local; 03:30 in New York is 08:30 UTC and so 09:30 here; a bare date gets 09:00,
    // since it has no time to convert.
    const Case cases[] = {
        {"DUE:20270305T083000Z", "2027-03-05T09:30:00"},
        {"DUE:20270305T093000", "2027-03-05T09:30:00"},
        {"DUE;TZID=America/New_York:20270305T033000", "2027-03-05T09:30:00"},
        {"DUE;VALUE=DATE:20270305", "2027-03-05T09:00:00"},
    };
    for (const Case& c : cases) {
        TaskRead read = read_task(object(std::string("UID:t\r\nSUMMARY:x\r\n") + c.due_line + "\r\n"));
        ASSERT_TRUE(read.reminder) << c.due_line;
        EXPECT_EQ(to_iso(read.reminder->due), c.local) << c.due_line;
    }
}

TEST_F(VtodoRead, OurOwnUidGivesTheIdBack) {
    // For a UID ending in @wobblet, the part before the suffix must come back unchanged as the id.
    // This is what ties a task written by write_task to the same reminder when it is read again.
    const std::string id = "0123456789abcdef0123456789abcdef";
    TaskRead read = read_task(object("UID:" + id + "@wobblet\r\nSUMMARY:x\r\nDUE:20270305T093000\r\n"));
    ASSERT_TRUE(read.reminder);
    EXPECT_EQ(read.reminder->id, id);
}

TEST_F(VtodoRead, TasksThePetLeavesAlone) {
    // Each task misses one condition: the first has no time at all, the second is cancelled, the
    // third has no UID. They are valid calendars, so the result is an empty reminder and not an
    // exception.
    for (const char* lines : {"UID:a\r\nSUMMARY:sin fecha\r\n",
                              "UID:b\r\nSUMMARY:x\r\nDUE:20270305T093000\r\nSTATUS:CANCELLED\r\n",
                              "SUMMARY:sin uid\r\nDUE:20270305T093000\r\n"})
        EXPECT_FALSE(read_task(object(lines)).reminder) << lines;
    // A calendar without any VTODO is also an empty result. CalendarError is kept for text that
    // does not parse and for input above MAX_TASK_BYTES.
    EXPECT_FALSE(read_task("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n").reminder);
    EXPECT_THROW(read_task("not a calendar"), CalendarError);
    EXPECT_THROW(read_task(std::string(MAX_TASK_BYTES + 1, 'x')), CalendarError);
}

TEST_F(VtodoRead, AnAlarmGivesATimeToATaskWithoutDue) {
    // An absolute trigger becomes the due time by itself: 08:30 UTC reads as 09:30 local.
    TaskRead fixed =
        read_task(object("UID:a\r\nSUMMARY:x\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n"
                         "TRIGGER;VALUE=DATE-TIME:20270305T083000Z\r\nEND:VALARM\r\n"));
    ASSERT_TRUE(fixed.reminder);
    EXPECT_EQ(to_iso(fixed.reminder->due), "2027-03-05T09:30:00");
    // A relative trigger needs an anchor, and without DUE that is DTSTART: 10:00 less 15 minutes
    // gives 09:45.
    TaskRead relative =
        read_task(object("UID:b\r\nSUMMARY:x\r\nDTSTART:20270305T100000\r\nBEGIN:VALARM\r\n"
                         "ACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"));
    ASSERT_TRUE(relative.reminder);
    EXPECT_EQ(to_iso(relative.reminder->due), "2027-03-05T09:45:00");
}

TEST_F(VtodoRead, CompletionAndOurOwnProperties) {
    // The two times follow different rules. COMPLETED is in UTC, so 09:00Z reads as 10:00, while
    // the snooze property holds local ISO time and stays at 09:40.
    TaskRead read =
        read_task(object("UID:a\r\nSUMMARY:x\r\nDUE:20270305T093000\r\nSTATUS:COMPLETED\r\n"
                         "COMPLETED:20270305T090000Z\r\nX-WOBBLET-SNOOZE-UNTIL:2027-03-05T09:40:00\r\n"
                         "X-WOBBLET-PRIORITY:alta\r\n"));
    ASSERT_TRUE(read.reminder);
    ASSERT_TRUE(read.reminder->done_at);
    EXPECT_EQ(to_iso(*read.reminder->done_at), "2027-03-05T10:00:00");
    ASSERT_TRUE(read.reminder->snooze_until);
    EXPECT_EQ(to_iso(*read.reminder->snooze_until), "2027-03-05T09:40:00");
    EXPECT_EQ(read.reminder->priority, "alta");
    // Done by percentage alone: the same time at every reading.
    std::string percent = object("UID:b\r\nSUMMARY:x\r\nDUE:20270305T093000\r\nPERCENT-COMPLETE:100\r\n"
                                 "LAST-MODIFIED:20270306T080000Z\r\n");
    // There is no COMPLETED here, so the completion time comes from LAST-MODIFIED: 08:00Z on the
    // 6th is 09:00 local.
    ASSERT_TRUE(read_task(percent).reminder->done_at);
    EXPECT_EQ(to_iso(*read_task(percent).reminder->done_at), "2027-03-06T09:00:00");
}

TEST_F(VtodoRead, RulesTheCalendarHoldsAndOnesItCannot) {
    struct Case {
        const char* rule;
        const char* repeat; // nullptr: a rule of another's
    };
    // Weekdays count from Monday as 0, so FR is 4. A COUNT is turned into an end time: three
    // yearly times from 5 March 2027 fall in 2027, 2028 and 2029, which gives an until of
    // 2029-03-05T09:30:00. MINUTELY maps to the interval kind, counted in minutes.
    const Case cases[] = {
        {"RRULE:FREQ=DAILY;INTERVAL=2", R"({"kind":"daily","every":2})"},
        {"RRULE:FREQ=WEEKLY;BYDAY=MO,FR", R"({"kind":"weekly","every":1,"weekdays":[0,4]})"},
        {"RRULE:FREQ=MINUTELY;INTERVAL=30", R"({"kind":"interval","every":30})"},
        {"RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=5;COUNT=3",
         R"({"kind":"yearly","every":1,"month":3,"day":5,"until":"2029-03-05T09:30:00"})"},
        {"RRULE:FREQ=MONTHLY;BYDAY=1FR", R"({"kind":"monthly","every":1,"week":1,"weekday":4})"},
        {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU", nullptr},
        {"RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", nullptr},
    };
    for (const Case& c : cases) {
        TaskRead read =
            read_task(object(std::string("UID:r\r\nSUMMARY:x\r\nDUE:20270305T093000\r\n") + c.rule + "\r\n"));
        // A rule that cannot be held must not cost the user the task: the reminder and its due
        // time are still there, and only the repeat is missing.
        ASSERT_TRUE(read.reminder) << c.rule;
        EXPECT_EQ(to_iso(read.reminder->due), "2027-03-05T09:30:00") << c.rule;
        if (c.repeat) {
            ASSERT_TRUE(read.reminder->repeat) << c.rule;
            // The comparison is on the dumped text, so the order of the keys counts as well as
            // their values.
            EXPECT_EQ(read.reminder->repeat->dump(), c.repeat);
            EXPECT_FALSE(read.foreign_rule);
        } else {
            EXPECT_FALSE(read.reminder->repeat) << c.rule;
            EXPECT_TRUE(read.foreign_rule) << c.rule;
        }
    }
}

using VtodoWrite = MadridTime;

Reminder sample() {
    Reminder r("Llamar a Ana", make_datetime(2027, 3, 5, 9, 30), make_datetime(2027, 3, 1, 8, 0));
    // A fixed id lets the tests look for the exact UID line and compare the id after a round trip.
    r.id = "0123456789abcdef0123456789abcdef";
    return r;
}

TEST_F(VtodoWrite, ANewTaskReadsBackAsTheReminder) {
    Reminder r = sample();
    r.repeat = Json{{"kind", "weekly"}, {"every", 1}, {"weekdays", {1, 3}}};
    // The seconds have to survive the round trip. The part below a second need not, because
    // same_task_fields compares to the second.
    r.snooze_until = make_datetime(2027, 3, 5, 9, 40, 12, 345);
    r.priority = "alta";
    // With no existing object to start from, write_task has to build the whole calendar, including
    // the zone definition that the TZID on DUE refers to.
    std::string text = write_task(std::nullopt, r, NOW);
    EXPECT_NE(text.find("UID:0123456789abcdef0123456789abcdef@wobblet"), std::string::npos);
    EXPECT_NE(text.find("DUE;TZID=Europe/Madrid:20270305T093000"), std::string::npos) << text;
    EXPECT_NE(text.find("BEGIN:VTIMEZONE"), std::string::npos);
    TaskRead back = read_task(text);
    ASSERT_TRUE(back.reminder);
    EXPECT_TRUE(same_task_fields(*back.reminder, r)) << text;
    EXPECT_EQ(back.reminder->id, r.id);

    // The second round uses the text just written as its base, so it covers updating one of our
    // own tasks and not only creating it.
    r.done_at = make_datetime(2027, 3, 5, 10, 0);
    TaskRead done = read_task(write_task(text, r, NOW));
    ASSERT_TRUE(done.reminder);
    EXPECT_TRUE(same_task_fields(*done.reminder, r));
}

TEST_F(VtodoWrite, AnUpdateKeepsEverythingOfAnotherClient) {
    const std::string theirs = object(
        "UID:phone-1\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:Comprar "
        "pan\r\nDUE;TZID=Europe/Madrid:20270305T093000\r\n"
        "DESCRIPTION:integral\\, sin semillas\r\nCATEGORIES:casa,compras\r\nRELATED-TO:phone-0\r\n"
        "X-OTHER-APP-COLOR:#ff0000\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT5M\r\nX-OTHER-ALARM:1\r\n"
        "END:VALARM\r\n");
    // Taking the reminder from the same text means that only done_at, set next, differs from the
    // base. Anything else that changes in the output is then the writer's doing.
    Reminder r = *read_task(theirs).reminder;
    r.done_at = make_datetime(2027, 3, 5, 9, 31);
    std::string text = write_task(theirs, r, NOW);
    for (const char* kept : {"DESCRIPTION:integral\\, sin semillas", "RELATED-TO:phone-0",
                             "X-OTHER-APP-COLOR:#ff0000", "ACTION:AUDIO", "X-OTHER-ALARM:1", "UID:phone-1",
                             "DUE;TZID=Europe/Madrid:20270305T093000", "SUMMARY:Comprar pan"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    // libical writes a list of categories as one property each: the same categories.
    EXPECT_NE(text.find("CATEGORIES:casa"), std::string::npos);
    EXPECT_NE(text.find("CATEGORIES:compras"), std::string::npos);
    EXPECT_NE(text.find("STATUS:COMPLETED"), std::string::npos);
    // The completion is written in UTC: 09:31 in Madrid is 08:31Z.
    EXPECT_NE(text.find("COMPLETED:20270305T083100Z"), std::string::npos) << text;
    // Nothing but the completion changed: the zone of the due time was not rewritten.
    EXPECT_EQ(text.find("BEGIN:VTIMEZONE"), std::string::npos);
    // Snooze and priority were not touched, so no properties of ours may appear in another
    // client's task.
    EXPECT_EQ(text.find("X-WOBBLET"), std::string::npos);
}

TEST_F(VtodoWrite, OnlyChangedFieldsAreWritten) {
    const std::string theirs =
        object("UID:phone-1\r\nSUMMARY:\r\nDUE:20270305T093000\r\nDTSTART:20270305T080000\r\n"
               "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=5\r\n");
    TaskRead read = read_task(theirs);
    ASSERT_TRUE(read.reminder);
    // An empty summary is shown with a placeholder text. The writer must recognise it as
    // unchanged, or the placeholder would end up in the other client's task.
    EXPECT_EQ(read.reminder->text, "(sin título)");
    // An untouched reminder changes nothing, not even an empty summary or a rule we cannot hold.
    std::string same = write_task(theirs, *read.reminder, NOW);
    EXPECT_NE(same.find("RRULE:FREQ=YEARLY"), std::string::npos);
    EXPECT_EQ(same.find("(sin título)"), std::string::npos);
    // LAST-MODIFIED doubles as the sign of a real change: absent after a write that changes
    // nothing, present once the due time moves.
    EXPECT_EQ(same.find("LAST-MODIFIED"), std::string::npos);

    Reminder moved = *read.reminder;
    // Moving the due time by a day has to carry the start along. DTSTART goes from the 5th to the
    // 6th at 08:00, still 90 minutes before the due time, and keeps its form without a zone, while
    // the rewritten DUE names Madrid.
    moved.due = make_datetime(2027, 3, 6, 9, 30);
    std::string text = write_task(theirs, moved, NOW);
    EXPECT_NE(text.find("DUE;TZID=Europe/Madrid:20270306T093000"), std::string::npos) << text;
    EXPECT_NE(text.find("DTSTART:20270306T080000"), std::string::npos) << text;
    EXPECT_NE(text.find("RRULE:FREQ=YEARLY"), std::string::npos);
    EXPECT_NE(text.find("LAST-MODIFIED:"), std::string::npos);
    EXPECT_EQ(to_iso(read_task(text).reminder->due), "2027-03-06T09:30:00");
}

TEST_F(VtodoWrite, UndoingACompletionReopensTheTask) {
    const std::string theirs = object("UID:a\r\nSUMMARY:x\r\nDUE:20270305T093000\r\nSTATUS:COMPLETED\r\n"
                                      "COMPLETED:20270305T090000Z\r\nPERCENT-COMPLETE:100\r\n");
    Reminder r = *read_task(theirs).reminder;
    r.done_at.reset();
    std::string text = write_task(theirs, r, NOW);
    // The colon matters: STATUS:COMPLETED has none after the word, so this search only finds the
    // COMPLETED property.
    EXPECT_EQ(text.find("COMPLETED:"), std::string::npos) << text;
    // A percentage of 100 counts as done by itself, so leaving it would make the task read as
    // completed again.
    EXPECT_EQ(text.find("PERCENT-COMPLETE"), std::string::npos);
    EXPECT_FALSE(read_task(text).reminder->is_done());
}

using VtodoSeries = MadridTime;

// The property line of a name in an object's VTODO ("" when it has none), unfolded.
std::string line_named(const std::string& ics, const std::string& name) {
    std::string text;
    // A folded line continues after CRLF and a space. Those three characters are dropped, two by
    // the jump and one by the loop's own increment, so a long property can be compared whole.
    for (std::size_t i = 0; i < ics.size(); ++i) {
        if (ics[i] == '\r' && ics.compare(i, 3, "\r\n ") == 0) {
            i += 2;
            continue;
        }
        text += ics[i];
    }
    // Cutting everything before the VTODO keeps the DTSTART and RRULE lines of a VTIMEZONE from
    // being found first. The object must contain a VTODO: substr throws when find returns npos.
    text = text.substr(text.find("BEGIN:VTODO"));
    for (std::size_t at = text.find("\n" + name); at != std::string::npos;
         at = text.find("\n" + name, at + 1)) {
        // A name must be followed by its value or its parameters, otherwise a longer name that
        // begins with the same letters would match.
        const char after = text[at + 1 + name.size()];
        if (after == ':' || after == ';')
            return text.substr(at + 1, text.find('\r', at + 1) - at - 1);
    }
    return {};
}

TEST_F(VtodoSeries, ACompletedSeriesOfAnotherClientMovesToItsNextTime) {
    // Every case gets this zone definition, though only the New York one refers to it. It also
    // puts a second set of DTSTART and RRULE lines in the object, which next_in_series must not
    // take for the task's.
    const std::string ny =
        "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nBEGIN:STANDARD\r\nDTSTART:19701101T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
        "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    struct Case {
        const char* what;
        std::string lines; // of the VTODO, besides UID, SUMMARY and DESCRIPTION
        LocalDateTime done_at;
        SeriesStep::Kind kind;
        // Left null for series that end or stay unknown, as the loop checks nothing further for
        // them. In a moved series, the null lines below are simply not compared.
        const char* due;      // read back, local (Madrid)
        const char* due_line; // as written, when it matters
        const char* start_line;
        const char* rule_line;
    };
    // Rules no repeat of ours holds: the last Sunday of March, Tuesdays and Thursdays.
    const Case cases[] = {
        {"yearly, three times: the next year, two times left",
         "DUE:20270328T093000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=3\r\n",
         make_datetime(2027, 3, 28, 10, 0), SeriesStep::Moved, "2028-03-26T09:30:00", "DUE:20280326T093000",
         nullptr, "RRULE:FREQ=YEARLY;COUNT=2;BYDAY=-1SU;BYMONTH=3"},
        {"done early still moves past the current time",
         "DUE:20270328T093000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=3\r\n",
         make_datetime(2027, 1, 2, 10, 0), SeriesStep::Moved, "2028-03-26T09:30:00", nullptr, nullptr,
         nullptr},
        {"done two years late: the times missed are skipped",
         "DUE:20270328T093000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=5\r\n",
         make_datetime(2029, 3, 26, 10, 0), SeriesStep::Moved, "2030-03-31T09:30:00", nullptr, nullptr,
         "RRULE:FREQ=YEARLY;COUNT=2;BYDAY=-1SU;BYMONTH=3"},
        {"an excluded time is skipped",
         "DUE:20270328T093000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEXDATE:20280326T093000\r\n",
         make_datetime(2027, 3, 28, 10, 0), SeriesStep::Moved, "2029-03-25T09:30:00", nullptr, nullptr,
         nullptr},
        {"Tuesdays and Thursdays in New York, start and due in its zone",
         "DTSTART;TZID=America/New_York:20270309T080000\r\nDUE;TZID=America/New_York:20270309T090000\r\n"
         "RRULE:FREQ=MONTHLY;BYDAY=TU,TH;COUNT=10\r\n",
         make_datetime(2027, 3, 9, 15, 0), SeriesStep::Moved, "2027-03-11T15:00:00",
         "DUE;TZID=America/New_York:20270311T090000", "DTSTART;TZID=America/New_York:20270311T080000",
         nullptr},
        {"a date of its own (RDATE) before the rule's next time",
         "DUE:20270328T093000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=3\r\nRDATE:20270601T093000\r\n",
         make_datetime(2027, 3, 28, 10, 0), SeriesStep::Moved, "2027-06-01T09:30:00", nullptr, nullptr,
         nullptr},
        {"the last time: the task itself is done",
         "DUE:20270328T093000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=1\r\n",
         make_datetime(2027, 3, 28, 10, 0), SeriesStep::Ended, nullptr, nullptr, nullptr, nullptr},
        {"a rule one step of libical never ends: left as the server has it",
         "DUE:20270328T093000\r\nRRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n",
         make_datetime(2027, 3, 28, 10, 0), SeriesStep::Unknown, nullptr, nullptr, nullptr, nullptr},
        {"past its end",
         "DUE:20270328T093000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;UNTIL=20280101T000000Z\r\n",
         make_datetime(2027, 3, 28, 10, 0), SeriesStep::Ended, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const std::string ics =
            object("UID:serie\r\nSUMMARY:Revisar la caldera\r\nDESCRIPTION:la del sótano\r\n" + c.lines, ny);
        // Guards the premise of the table: each rule has to be one that no repeat of ours can
        // hold.
        ASSERT_TRUE(read_task(ics).foreign_rule) << c.what;
        // The step goes past the due time being completed, even when done_at or NOW is earlier.
        // Completed late, it also passes the missed times and uses up their count: with COUNT=5
        // and done on 26 March 2029, the times of 2027, 2028 and 2029 are spent, so 2030 comes
        // next with COUNT=2.
        const SeriesStep step = next_in_series(ics, c.done_at, NOW);
        ASSERT_EQ(step.kind, c.kind) << c.what;
        if (c.kind != SeriesStep::Moved)
            continue;
        const TaskRead moved = read_task(step.ics);
        ASSERT_TRUE(moved.reminder) << c.what;
        EXPECT_EQ(to_iso(moved.reminder->due), c.due) << c.what;
        EXPECT_FALSE(moved.reminder->done_at) << c.what;
        EXPECT_TRUE(moved.foreign_rule) << c.what;
        EXPECT_EQ(line_named(step.ics, "DESCRIPTION"), "DESCRIPTION:la del sótano") << c.what;
        // The series goes on, so the moved task must be open again and carry no status from the
        // completion.
        EXPECT_EQ(line_named(step.ics, "STATUS"), "") << c.what;
        if (c.due_line) {
            EXPECT_EQ(line_named(step.ics, "DUE"), c.due_line) << c.what;
        }
        if (c.start_line) {
            EXPECT_EQ(line_named(step.ics, "DTSTART"), c.start_line) << c.what;
        }
        if (c.rule_line) {
            // The rule is compared as written back, where COUNT comes before BYDAY and BYMONTH
            // although the input has them in another order.
            EXPECT_EQ(line_named(step.ics, "RRULE"), c.rule_line) << c.what;
        }
    }
    // The RDATE reached is dropped with the time it gave.
    const SeriesStep rdate = next_in_series(object("UID:s\r\nSUMMARY:x\r\nDUE:20270305T093000\r\nRDATE:"
                                                   "20270601T093000\r\nRDATE:20270901T093000\r\n"),
                                            make_datetime(2027, 3, 5, 10, 0), NOW);
    ASSERT_EQ(rdate.kind, SeriesStep::Moved);
    // The June date has become the due time. line_named returns the first match, so seeing
    // September's shows that June's no longer stands before it.
    EXPECT_EQ(line_named(rdate.ics, "RDATE"), "RDATE:20270901T093000");
    // Text that does not parse gives Unknown here, whereas read_task throws for it.
    EXPECT_EQ(next_in_series("no es un calendario", NOW, NOW).kind, SeriesStep::Unknown);
}

TEST(VtodoFields, ComparedToTheSecond) {
    Reminder a = sample();
    Reminder b = a;
    // 999 microseconds stay within the same second, so the due times still count as equal.
    b.due += std::chrono::microseconds(999);
    EXPECT_TRUE(same_task_fields(a, b));
    // A repeat holding JSON null means the same as no repeat, so it must not be taken for a
    // change.
    b.repeat = Json(nullptr);
    EXPECT_TRUE(same_task_fields(a, b));
    b.text = "otro";
    EXPECT_FALSE(same_task_fields(a, b));
}

} // namespace
} // namespace wobblet
