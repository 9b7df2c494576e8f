/*
 * Checks how a reminder is created, when it falls due, which moment its repeat rule gives next,
 * how that rule is worded, and how the record is written to JSON and read back. Most tests walk a
 * table of literals: a repeat as JSON text and its times as ISO text are turned into values, run
 * through one call and compared with the expected text. The same parameterised test is fed by
 * three tables, for simple kinds, for months and years, and for rules with an end. The tests share
 * no changing state and can run in any order. Inside several of them, though, one reminder is
 * altered step by step, so the later checks depend on the lines before them.
 */
#include "core/reminders/reminders.h"

#include <algorithm>
#include <ostream>
#include <set>

#include <gtest/gtest.h>

#include "support/iso_time.h"
#include "support/line_ends.h"

namespace wobblet {
namespace {

// A reminder due at `due` whose repeat is the JSON text `repeat` ("" = none).
Reminder with_repeat(const char* repeat, const char* due) {
    // The arguments are the text, the due time and the creation time. The text and the creation
    // time are fixed because the rule tests look only at due and repeat.
    Reminder r("Regar las plantas", at(due), at("2025-01-01T00:00:00"));
    // The first character decides, so `repeat` must point to a string and may not be null. An
    // empty string leaves the optional unset, which differs from the text "{}": that one is parsed
    // and stored as an empty object, and the tables test both.
    if (*repeat)
        r.repeat = Json::parse(repeat);
    return r;
}

// 32 lowercase hex digits with the version (4) and variant (8, 9, a or b) of a random UUID.
bool is_fresh_id(const std::string& id) {
    // The length test has to stay first: it stops the evaluation before positions 12 and 16 are
    // read from a shorter string. With no dashes in the id, those positions hold the version and
    // variant digits. The fixed id used in the ToDict test has a 'c' at position 12, so it would
    // not pass as a fresh one.
    if (id.size() != 32 || id[12] != '4' || std::string_view("89ab").find(id[16]) == std::string_view::npos)
        return false;
    // Capitals and dashes fail here, so an id in the usual dashed form is refused even if its
    // length were right.
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST(ReminderId, IsARandomVersion4UuidInLowercaseHex) {
    // A set drops duplicates, so its final size equals the number of rounds only if no two ids
    // were the same. One repeat among the 100 would leave 99.
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto id = new_reminder_id();
        EXPECT_TRUE(is_fresh_id(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// One reminder goes through its states in order: untouched, snoozed, done, then given a repeat.
// Nothing is reset in between, so a check moved to another place would see different fields set.
TEST(ReminderDerived, DoneRecurringEffectiveDueAndIsDue) {
    Reminder r("Llamar a mamá", at("2025-03-07T09:00:00"), at("2025-03-01T08:00:00"));
    EXPECT_TRUE(is_fresh_id(r.id));
    EXPECT_EQ(r.created_at, at("2025-03-01T08:00:00"));
    EXPECT_EQ(r.priority, "normal");
    EXPECT_FALSE(r.is_recurring());
    // One second before due and due itself mark the two sides of the boundary: the comparison has
    // to include equality.
    EXPECT_FALSE(r.is_due(at("2025-03-07T08:59:59")));
    EXPECT_TRUE(r.is_due(at("2025-03-07T09:00:00"))); // at counts as due

    r.snooze_until = at("2025-03-07T08:00:00"); // an earlier snooze still wins
    EXPECT_EQ(r.effective_due(), at("2025-03-07T08:00:00"));
    // 08:30 is still before the original due of 09:00, so this holds only because the snooze takes
    // the place of due. Taking the later of the two times would fail here.
    EXPECT_TRUE(r.is_due(at("2025-03-07T08:30:00")));

    // Being done outranks both times: the moment asked about below lies years after the due time
    // and the snooze, and the reminder is still not due.
    r.done_at = at("2025-03-07T09:05:00");
    EXPECT_TRUE(r.is_done());
    EXPECT_FALSE(r.is_due(at("2030-01-01T00:00:00")));

    // An empty object counts as no repeat even though the optional now holds a value, so a test
    // for presence alone is not enough. The reminder is still done at this point, which shows that
    // recurring does not depend on being open.
    r.repeat = Json::object();
    EXPECT_FALSE(r.is_recurring());
    r.repeat = Json::parse(R"({"kind": "daily"})");
    EXPECT_TRUE(r.is_recurring());
}

// One row of the repeat tables. The pointers refer to string literals, so rows can be copied
// freely. `repeat` is "" for a reminder without one and never null, because both the printer and
// the builder read its first character.
struct NextCase {
    const char* repeat;
    const char* due;
    const char* after;
    const char* expected; // nullptr: absent
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of NextCase. Without it, a failing row would be shown as the raw bytes of four pointers.
void PrintTo(const NextCase& c, std::ostream* os) {
    *os << (*c.repeat ? c.repeat : "once") << " due " << c.due << " after " << c.after;
}

// The fixture holds nothing itself. It gives the three tables a common name, and each
// instantiation adds its own prefix and a name made from the row's index, so inserting a row
// renumbers the ones after it.
class NextOccurrence : public ::testing::TestWithParam<NextCase> {};

// Runs once for each row of the three tables that follow. The result must be the expected moment
// or absent, and a moment must also lie strictly after the one asked about.
TEST_P(NextOccurrence, FollowsTheRule) {
    const auto& c = GetParam();
    // Due is more than a starting point, since it fills in what the rule leaves out. A weekly rule
    // without usable weekdays takes due's own: due on Friday 7 March and asked on Monday 10 March,
    // it gives Friday 14 March. Weekdays count from 0 for Monday and wrap, so 7 is Monday and -1
    // is Sunday, while entries such as "0", 2.5 or true are passed over.
    auto r = with_repeat(c.repeat, c.due);
    // For daily and interval rules the whole steps already passed are counted and one more is
    // added. With 30 minutes from 10:00, asked at 11:10, 70 minutes hold two steps, so the third
    // gives 11:30; asked at exactly 11:30, three have passed and the answer is 12:00. If due is
    // still ahead it is the answer itself. Weekly rules differ: they look for the next named day
    // after the given date, even before due, so a Monday rule due on 7 April and asked on 10 March
    // gives 17 March.
    auto next = r.next_occurrence(at(c.after));
    // Absence has several causes in the tables: no repeat, an unknown kind, a result past year
    // 9999, or one past the rule's end. The end itself is included, so an occurrence at exactly
    // 09:00 survives an end of 09:00. It also binds a due still ahead: due on 10 March with an end
    // on 8 March gives nothing. A numeric end such as 20250301 is read as a date, whereas "pronto"
    // is ignored.
    if (!c.expected) {
        // The streamed part is evaluated only when the check fails, which is when `next` holds a
        // value, so the dereference is valid there.
        EXPECT_FALSE(next) << to_iso(*next);
        return;
    }
    // Must be an ASSERT: it leaves the test before the lines below dereference an absent result.
    ASSERT_TRUE(next);
    // Month rules work from the rule's day, not from the last date produced. For day 31 with due
    // on 28 February, asked on 1 April, the answer is 30 April, the last day of that month, and
    // not the 28th. Months are counted from due's month, so every 3 months from 15 January, asked
    // on 20 March, gives 15 April.
    EXPECT_EQ(*next, at(c.expected)) << to_iso(*next);
    // Checks the promise that holds for every row with a result, apart from its expected value: a
    // result equal to the moment asked about would make a reminder repeat at the same time again.
    // A row typed with an expected time that is too early fails here as well.
    EXPECT_GT(*next, at(c.after));
}

// 2025-03-07 is a Friday, 2025-03-10 a Monday.
INSTANTIATE_TEST_SUITE_P(
    Rules, NextOccurrence,
    ::testing::Values(
        // daily and interval: equal is not later; missed periods skipped in one go
        NextCase{R"({"kind":"daily","every":1})", "2025-03-07T09:00:00", "2025-03-07T09:00:00",
                 "2025-03-08T09:00:00"},
        NextCase{R"({"kind":"daily","every":1})", "2025-03-07T09:00:00", "2025-03-10T12:00:00",
                 "2025-03-11T09:00:00"},
        NextCase{R"({"kind":"daily","every":1})", "2025-03-01T09:00:00", "2025-03-08T10:00:00",
                 "2025-03-09T09:00:00"},
        NextCase{R"({"kind":"daily","every":1})", "2025-03-07T09:00:00", "2025-03-05T12:00:00",
                 "2025-03-07T09:00:00"},
        NextCase{R"({"kind":"daily","every":3})", "2025-03-07T09:00:00", "2025-03-10T09:00:00",
                 "2025-03-13T09:00:00"},
        NextCase{R"({"kind":"daily","every":"2"})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-03-09T09:00:00"},
        NextCase{R"({"kind":"daily","every":" 2 "})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-03-09T09:00:00"},
        NextCase{R"({"kind":"daily","every":2.9})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-03-09T09:00:00"},
        NextCase{R"({"kind":"daily","every":0})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-03-08T09:00:00"},
        NextCase{R"({"kind":"daily","every":-3})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-03-08T09:00:00"},
        NextCase{R"({"kind":"daily"})", "2025-03-07T09:00:00", "2025-03-07T10:00:00", "2025-03-08T09:00:00"},
        NextCase{R"({"kind":"daily","every":true})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-03-08T09:00:00"},
        NextCase{R"({"kind":"daily","every":"dos"})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-03-08T09:00:00"},
        NextCase{R"({"kind":"daily","every":[2]})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-03-08T09:00:00"},
        NextCase{R"({"kind":"interval","every":30})", "2025-03-07T10:00:00", "2025-03-07T11:10:00",
                 "2025-03-07T11:30:00"},
        NextCase{R"({"kind":"interval","every":30})", "2025-03-07T10:00:00", "2025-03-07T11:30:00",
                 "2025-03-07T12:00:00"},
        NextCase{R"({"kind":"interval","every":1})", "2025-03-07T10:00:00", "2025-03-07T10:00:59",
                 "2025-03-07T10:01:00"},
        // a result past what the file can hold ends the repeat
        NextCase{R"({"kind":"daily","every":1})", "9999-12-31T09:00:00", "9999-12-31T10:00:00", nullptr},
        // weekly: only later dates, at due's time of day
        NextCase{R"({"kind":"weekly","every":1,"weekdays":[0]})", "2025-03-10T18:00:00",
                 "2025-03-10T09:00:00", "2025-03-17T18:00:00"},
        NextCase{R"({"kind":"weekly","every":1,"weekdays":[0,1]})", "2025-03-10T18:00:00",
                 "2025-03-11T01:00:00", "2025-03-17T18:00:00"},
        NextCase{R"({"kind":"weekly","every":2,"weekdays":[0]})", "2025-03-10T18:00:00",
                 "2025-03-10T09:00:00", "2025-03-17T18:00:00"},
        NextCase{R"({"kind":"weekly","weekdays":[7]})", "2025-03-07T18:00:00", "2025-03-11T09:00:00",
                 "2025-03-17T18:00:00"},
        NextCase{R"({"kind":"weekly","weekdays":[-1]})", "2025-03-07T18:00:00", "2025-03-10T09:00:00",
                 "2025-03-16T18:00:00"},
        NextCase{R"({"kind":"weekly","weekdays":[]})", "2025-03-07T18:00:00", "2025-03-10T09:00:00",
                 "2025-03-14T18:00:00"},
        NextCase{R"({"kind":"weekly"})", "2025-03-07T18:00:00", "2025-03-07T09:00:00", "2025-03-14T18:00:00"},
        NextCase{R"({"kind":"weekly","weekdays":"lunes"})", "2025-03-07T18:00:00", "2025-03-10T09:00:00",
                 "2025-03-14T18:00:00"},
        NextCase{R"({"kind":"weekly","weekdays":["0",2.5,true,null,2]})", "2025-03-07T18:00:00",
                 "2025-03-10T09:00:00", "2025-03-12T18:00:00"},
        NextCase{R"({"kind":"weekly","weekdays":[0]})", "2025-04-07T18:00:00", "2025-03-10T09:00:00",
                 "2025-03-17T18:00:00"},
        NextCase{R"({"kind":"weekly","weekdays":[4]})", "2025-03-07T18:30:15.7", "2025-03-07T19:00:00",
                 "2025-03-14T18:30:15"},
        // not a repeat the rules know
        NextCase{"", "2025-03-07T09:00:00", "2025-03-07T10:00:00", nullptr},
        NextCase{R"({})", "2025-03-07T09:00:00", "2025-03-07T10:00:00", nullptr},
        NextCase{R"({"kind":"fortnightly","every":1})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 nullptr},
        NextCase{R"({"kind":"Monthly","every":1})", "2025-03-07T09:00:00", "2025-03-07T10:00:00", nullptr},
        NextCase{R"({"every":1})", "2025-03-07T09:00:00", "2025-03-07T10:00:00", nullptr},
        NextCase{R"({"kind":5})", "2025-03-07T09:00:00", "2025-03-07T10:00:00", nullptr},
        NextCase{R"("daily")", "2025-03-07T09:00:00", "2025-03-07T10:00:00", nullptr},
        NextCase{R"([{"kind":"daily"}])", "2025-03-07T09:00:00", "2025-03-07T10:00:00", nullptr}),
    [](const auto& info) { return "rule" + std::to_string(info.index); });

// Months and years: counted from due's month (year), on the rule's day, never drifting.
// 2025-03-03 and 2025-04-07 are Mondays, 2025-03-28 and 2025-04-25 Fridays.
INSTANTIATE_TEST_SUITE_P(
    MonthsAndYears, NextOccurrence,
    ::testing::Values(
        // a day the month lacks is its last day; the next month is back on the day
        NextCase{R"({"kind":"monthly","every":1,"day":31})", "2025-01-31T09:00:00", "2025-01-31T09:00:00",
                 "2025-02-28T09:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"day":31})", "2025-01-31T09:00:00", "2025-02-28T09:00:00",
                 "2025-03-31T09:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"day":31})", "2025-02-28T09:00:00", "2025-04-01T00:00:00",
                 "2025-04-30T09:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"day":31})", "2024-01-31T09:00:00", "2024-01-31T10:00:00",
                 "2024-02-29T09:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"day":30})", "2024-01-30T09:00:00", "2024-02-01T10:00:00",
                 "2024-02-29T09:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"day":-1})", "2025-04-30T09:00:00", "2025-04-30T12:00:00",
                 "2025-05-31T09:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"day":-1})", "2027-01-31T09:00:00", "2027-02-01T12:00:00",
                 "2027-02-28T09:00:00"},
        // every few months, from due's month; missed ones skipped in one go
        NextCase{R"({"kind":"monthly","every":3,"day":15})", "2025-01-15T08:00:00", "2025-03-20T00:00:00",
                 "2025-04-15T08:00:00"},
        NextCase{R"({"kind":"monthly","every":3,"day":15})", "2025-01-15T08:00:00", "2025-04-15T08:00:00",
                 "2025-07-15T08:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"day":1})", "2025-01-01T09:00:00", "2025-06-15T12:00:00",
                 "2025-07-01T09:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"day":15})", "2025-12-15T09:00:00", "2025-12-15T09:00:00",
                 "2026-01-15T09:00:00"},
        NextCase{R"({"kind":"monthly","every":5,"day":10})", "2025-11-10T09:00:00", "2025-11-10T10:00:00",
                 "2026-04-10T09:00:00"},
        NextCase{R"({"kind":"monthly","every":"2","day":"5"})", "2025-03-05T09:00:00", "2025-03-05T09:00:00",
                 "2025-05-05T09:00:00"},
        // due still ahead is the answer, on the rule's day or not
        NextCase{R"({"kind":"monthly","every":1,"day":1})", "2025-03-07T09:00:00", "2025-03-01T00:00:00",
                 "2025-03-07T09:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"day":1})", "2025-03-07T09:00:00", "2025-03-07T09:00:00",
                 "2025-04-01T09:00:00"},
        // the day left out, or not one, is due's
        NextCase{R"({"kind":"monthly","every":1})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-04-07T09:00:00"},
        NextCase{R"({"kind":"monthly","day":0})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-04-07T09:00:00"},
        NextCase{R"({"kind":"monthly","day":32})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-04-07T09:00:00"},
        NextCase{R"({"kind":"monthly","day":-2})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-04-07T09:00:00"},
        NextCase{R"({"kind":"monthly","day":"x"})", "2025-03-07T09:00:00", "2025-03-07T10:00:00",
                 "2025-04-07T09:00:00"},
        // the n-th or last weekday
        NextCase{R"({"kind":"monthly","every":1,"week":1,"weekday":0})", "2025-03-03T10:00:00",
                 "2025-03-03T10:00:00", "2025-04-07T10:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"week":-1,"weekday":4})", "2025-03-28T18:00:00",
                 "2025-03-28T18:00:00", "2025-04-25T18:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"week":4,"weekday":6})", "2025-03-23T18:00:00",
                 "2025-03-23T18:00:00", "2025-04-27T18:00:00"},
        NextCase{R"({"kind":"monthly","every":1,"week":2,"weekday":1})", "2025-12-09T18:00:00",
                 "2025-12-10T00:00:00", "2026-01-13T18:00:00"},
        NextCase{R"({"kind":"monthly","weekday":4})", "2025-03-28T18:00:00", "2025-03-28T18:00:00",
                 "2025-04-25T18:00:00"},
        NextCase{R"({"kind":"monthly","week":-1})", "2025-03-31T18:00:00", "2025-03-31T18:00:00",
                 "2025-04-28T18:00:00"},
        NextCase{R"({"kind":"monthly","week":5,"weekday":0})", "2025-03-31T18:00:00", "2025-03-31T18:00:00",
                 "2025-04-28T18:00:00"},
        // years, and 29 February in the years without one
        NextCase{R"({"kind":"yearly","every":1,"month":2,"day":29})", "2024-02-29T09:00:00",
                 "2024-02-29T09:00:00", "2025-02-28T09:00:00"},
        NextCase{R"({"kind":"yearly","every":1,"month":2,"day":29})", "2024-02-29T09:00:00",
                 "2027-03-01T09:00:00", "2028-02-29T09:00:00"},
        NextCase{R"({"kind":"yearly","every":2,"month":3,"day":3})", "2025-03-03T09:00:00",
                 "2025-03-03T09:00:00", "2027-03-03T09:00:00"},
        NextCase{R"({"kind":"yearly","every":1,"month":3,"day":3})", "2025-01-10T09:00:00",
                 "2025-01-01T09:00:00", "2025-01-10T09:00:00"},
        NextCase{R"({"kind":"yearly","every":1,"month":3,"day":3})", "2025-01-10T09:00:00",
                 "2025-01-10T09:00:00", "2025-03-03T09:00:00"},
        NextCase{R"({"kind":"yearly"})", "2025-10-12T09:00:00", "2025-10-12T09:00:00", "2026-10-12T09:00:00"},
        NextCase{R"({"kind":"yearly","month":4,"day":31})", "2025-04-30T09:00:00", "2025-04-30T09:00:00",
                 "2026-04-30T09:00:00"},
        NextCase{R"({"kind":"yearly","month":2,"day":-1})", "2027-02-28T09:00:00", "2027-02-28T09:00:00",
                 "2028-02-29T09:00:00"},
        NextCase{R"({"kind":"yearly","month":13,"day":5})", "2025-06-05T09:00:00", "2025-06-05T09:00:00",
                 "2026-06-05T09:00:00"},
        NextCase{R"({"kind":"yearly","month":12,"day":31})", "2025-12-31T23:59:59", "2025-12-31T23:59:59",
                 "2026-12-31T23:59:59"},
        // the time of day to the second, without the fraction
        NextCase{R"({"kind":"monthly","day":7})", "2025-03-07T09:00:00.5", "2025-03-08T00:00:00",
                 "2025-04-07T09:00:00"},
        // the end of the file's years, and steps no date reaches
        NextCase{R"({"kind":"monthly","day":1})", "9999-12-01T09:00:00", "9999-12-02T00:00:00", nullptr},
        NextCase{R"({"kind":"yearly"})", "9999-03-01T09:00:00", "9999-03-01T09:00:00", nullptr},
        NextCase{R"({"kind":"monthly","every":1e300})", "2025-03-07T09:00:00", "2025-03-07T09:00:00",
                 nullptr},
        NextCase{R"({"kind":"yearly","every":99999})", "2025-03-07T09:00:00", "2025-03-07T09:00:00",
                 nullptr}),
    [](const auto& info) { return "month" + std::to_string(info.index); });

// An end: no occurrence after it, for every kind; one that cannot be read is no end.
INSTANTIATE_TEST_SUITE_P(
    Until, NextOccurrence,
    ::testing::Values(NextCase{R"({"kind":"monthly","day":1,"until":"2025-03-01T09:00:00"})",
                               "2025-01-01T09:00:00", "2025-02-01T09:00:00", "2025-03-01T09:00:00"},
                      NextCase{R"({"kind":"monthly","day":1,"until":"2025-03-01T09:00:00"})",
                               "2025-01-01T09:00:00", "2025-03-01T09:00:00", nullptr},
                      NextCase{R"({"kind":"monthly","day":1,"until":"2025-02-28T23:59:59"})",
                               "2025-01-01T09:00:00", "2025-02-01T09:00:00", nullptr},
                      NextCase{R"({"kind":"yearly","until":"2030-01-01"})", "2025-10-12T09:00:00",
                               "2029-10-12T09:00:00", nullptr},
                      NextCase{R"({"kind":"daily","every":1,"until":"2025-03-08T23:59:59"})",
                               "2025-03-07T09:00:00", "2025-03-07T09:00:00", "2025-03-08T09:00:00"},
                      NextCase{R"({"kind":"daily","every":1,"until":"2025-03-08T23:59:59"})",
                               "2025-03-07T09:00:00", "2025-03-08T09:00:00", nullptr},
                      NextCase{R"({"kind":"daily","every":1,"until":"2025-03-08"})", "2025-03-10T09:00:00",
                               "2025-03-07T09:00:00", nullptr},
                      NextCase{R"({"kind":"interval","every":30,"until":"2025-03-07T11:00"})",
                               "2025-03-07T10:00:00", "2025-03-07T10:40:00", "2025-03-07T11:00:00"},
                      NextCase{R"({"kind":"interval","every":30,"until":"2025-03-07T11:00"})",
                               "2025-03-07T10:00:00", "2025-03-07T11:00:00", nullptr},
                      NextCase{R"({"kind":"weekly","weekdays":[0],"until":"2025-03-16T00:00:00"})",
                               "2025-03-10T18:00:00", "2025-03-10T19:00:00", nullptr},
                      NextCase{R"({"kind":"weekly","weekdays":[0],"until":"2025-03-17T18:00:00"})",
                               "2025-03-10T18:00:00", "2025-03-10T19:00:00", "2025-03-17T18:00:00"},
                      NextCase{R"({"kind":"daily","until":"pronto"})", "2025-03-07T09:00:00",
                               "2025-03-07T10:00:00", "2025-03-08T09:00:00"},
                      NextCase{R"({"kind":"daily","until":null})", "2025-03-07T09:00:00",
                               "2025-03-07T10:00:00", "2025-03-08T09:00:00"},
                      NextCase{R"({"kind":"daily","until":20250301})", "2025-03-07T09:00:00",
                               "2025-03-07T10:00:00", nullptr}),
    [](const auto& info) { return "until" + std::to_string(info.index); });

// One row for moving a first due time. Unlike in NextCase, `expected` is never null: where nothing
// has to move, or no later day exists, the function hands back the due it was given.
struct FirstCase {
    const char* repeat;
    const char* due;
    const char* expected;
};

// What the editor, the one-line reader and the command line make: a due that its repeat
// does not name moves to the first day the repeat names, at the same time of day.
TEST(FirstOccurrenceFrom, MovesDueToTheFirstDayItsRepeatNames) {
    // Due counts as a candidate here, so a due already on a named day stays, where the search for
    // a next occurrence would go past it. The steps still start at due's month: every 3 months on
    // day 1, due on 20 January, finds 1 January already gone and moves to 1 April. A fraction of a
    // second survives the move, as in 18:46:30.25, while a weekly next occurrence drops it.
    const FirstCase cases[] = {
        // 2026-12-19 is a Saturday; only Tuesdays were chosen
        {R"({"kind":"weekly","every":1,"weekdays":[1]})", "2026-12-19T18:46:00", "2026-12-22T18:46:00"},
        {R"({"kind":"weekly","every":1,"weekdays":[1,5]})", "2026-12-19T18:46:00", "2026-12-19T18:46:00"},
        {R"({"kind":"weekly","every":1,"weekdays":[0,3]})", "2026-12-19T18:46:00", "2026-12-21T18:46:00"},
        {R"({"kind":"weekly","every":1,"weekdays":[]})", "2026-12-19T18:46:00", "2026-12-19T18:46:00"},
        {R"({"kind":"weekly","weekdays":[7]})", "2026-12-19T18:46:00", "2026-12-21T18:46:00"},
        {R"({"kind":"weekly","weekdays":[4]})", "2026-12-19T18:46:30.25", "2026-12-25T18:46:30.25"},
        // months and years
        {R"({"kind":"monthly","every":1,"day":1})", "2025-03-07T09:00:00", "2025-04-01T09:00:00"},
        {R"({"kind":"monthly","every":1,"day":7})", "2025-03-07T09:00:00", "2025-03-07T09:00:00"},
        {R"({"kind":"monthly","every":1,"day":7})", "2025-03-07T09:00:00.5", "2025-03-07T09:00:00.5"},
        {R"({"kind":"monthly","every":1,"day":31})", "2025-04-30T09:00:00", "2025-04-30T09:00:00"},
        {R"({"kind":"monthly","every":1,"day":31})", "2025-04-15T09:00:00", "2025-04-30T09:00:00"},
        {R"({"kind":"monthly","every":1,"day":-1})", "2025-12-31T09:00:00", "2025-12-31T09:00:00"},
        {R"({"kind":"monthly","every":3,"day":1})", "2025-01-20T09:00:00", "2025-04-01T09:00:00"},
        {R"({"kind":"monthly","every":1,"day":5})", "2025-12-20T09:00:00", "2026-01-05T09:00:00"},
        {R"({"kind":"monthly","every":1,"week":1,"weekday":0})", "2025-03-04T10:00:00",
         "2025-04-07T10:00:00"},
        {R"({"kind":"monthly","every":1,"week":1,"weekday":0})", "2025-03-03T10:00:00",
         "2025-03-03T10:00:00"},
        {R"({"kind":"monthly","every":1,"week":-1,"weekday":4})", "2025-03-01T18:00:00",
         "2025-03-28T18:00:00"},
        {R"({"kind":"yearly","every":1,"month":3,"day":3})", "2025-03-04T09:00:00", "2026-03-03T09:00:00"},
        {R"({"kind":"yearly","every":1,"month":3,"day":3})", "2025-01-10T09:00:00", "2025-03-03T09:00:00"},
        {R"({"kind":"yearly","every":1,"month":2,"day":29})", "2025-01-01T09:00:00", "2025-02-28T09:00:00"},
        {R"({"kind":"yearly","every":4,"month":2,"day":29})", "2024-03-01T09:00:00", "2028-02-29T09:00:00"},
        {R"({"kind":"yearly","every":1,"month":12,"day":25})", "2025-12-26T09:00:00", "2026-12-25T09:00:00"},
        // an end does not hold the first one back: the caller decides
        {R"({"kind":"monthly","day":1,"until":"2025-03-10"})", "2025-03-07T09:00:00", "2025-04-01T09:00:00"},
        // the other kinds and none keep due
        {R"({"kind":"daily","every":3})", "2025-03-07T09:00:00", "2025-03-07T09:00:00"},
        {R"({"kind":"interval","every":30})", "2025-03-07T09:00:00", "2025-03-07T09:00:00"},
        {R"({"kind":"fortnightly"})", "2025-03-07T09:00:00", "2025-03-07T09:00:00"},
        {R"({})", "2025-03-07T09:00:00", "2025-03-07T09:00:00"},
        {R"("weekly")", "2025-03-07T09:00:00", "2025-03-07T09:00:00"},
        {"", "2025-03-07T09:00:00", "2025-03-07T09:00:00"},
        // past the file's years there is nothing to move to
        {R"({"kind":"monthly","day":1})", "9999-12-15T09:00:00", "9999-12-15T09:00:00"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each row starts without a repeat; a row with "" would
        // otherwise inherit the rule of the row before it.
        std::optional<Json> repeat;
        if (*c.repeat)
            repeat = Json::parse(c.repeat);
        // Comparing the texts makes a failure readable as two dates.
        EXPECT_EQ(to_iso(first_occurrence_from(repeat, at(c.due))), to_iso(at(c.expected)))
            << c.repeat << " " << c.due;
        // Compares the moments themselves as well, so the rows with a fraction of a second are
        // checked exactly, whatever the text form shows of it.
        EXPECT_EQ(first_occurrence_from(repeat, at(c.due)), at(c.expected)) << c.repeat << " " << c.due;
    }
}

// The builders are compared as dumped text, so the order of the keys is part of what is checked,
// not just their values. These are the same keys the rule tables above read.
TEST(RepeatBuilders, WriteTheFormsTheRulesRead) {
    EXPECT_EQ(monthly_repeat(1, 31).dump(), R"({"kind":"monthly","every":1,"day":31})");
    EXPECT_EQ(monthly_weekday_repeat(2, -1, 4).dump(),
              R"({"kind":"monthly","every":2,"week":-1,"weekday":4})");
    EXPECT_EQ(yearly_repeat(1, 2, 29).dump(), R"({"kind":"yearly","every":1,"month":2,"day":29})");
    Json r = monthly_repeat(1, 1);
    // Changes the object in place and adds the end after the existing keys.
    set_repeat_until(r, at("2027-06-30T23:59:59"));
    EXPECT_EQ(r.dump(), R"({"kind":"monthly","every":1,"day":1,"until":"2027-06-30T23:59:59"})");
    set_repeat_until(r, at("2027-07-31T23:59:59")); // replaced, still last
    EXPECT_EQ(r.dump(), R"({"kind":"monthly","every":1,"day":1,"until":"2027-07-31T23:59:59"})");
    // An absent end removes the key altogether instead of writing null, so the rule returns to
    // exactly the text it had before an end was set.
    set_repeat_until(r, std::nullopt);
    EXPECT_EQ(r.dump(), R"({"kind":"monthly","every":1,"day":1})");

    Reminder rent =
        with_repeat(R"({"kind":"monthly","every":1,"week":-1,"weekday":4})", "2025-03-28T18:00:00");
    // The parsed form of a month or year rule. A week of -1 with weekday 4 means the last Friday,
    // and `day` stays 0 because such a rule does not go by a day number; code that uses the rule
    // has to tell the two forms apart.
    auto rule = rent.month_rule();
    ASSERT_TRUE(rule);
    EXPECT_FALSE(rule->yearly);
    EXPECT_EQ(rule->week, -1);
    EXPECT_EQ(rule->weekday, 4);
    EXPECT_EQ(rule->day, 0);
    // A kind that does not count in months or years gives no rule at all, and neither does a
    // reminder without a repeat, so the result has to be tested before use.
    EXPECT_FALSE(with_repeat(R"({"kind":"daily"})", "2025-03-28T18:00:00").month_rule());
    EXPECT_FALSE(with_repeat("", "2025-03-28T18:00:00").month_rule());
}

// Daily and interval rules add whole steps to due itself, so the sub-second part comes through
// unchanged. Weekly and monthly rules rebuild the time of day to the second, and their rows in the
// tables above lose the fraction.
TEST(NextOccurrenceFraction, IntervalAndDailyKeepDuesSubSecondPart) {
    auto r = with_repeat(R"({"kind":"daily","every":1})", "2025-03-07T09:00:00");
    r.due = make_datetime(2025, 3, 7, 9, 0, 0, 250000);
    // Two days and about three hours have passed since due, so two steps are behind and the third
    // lands on 10 March, with the fraction intact.
    EXPECT_EQ(r.next_occurrence(at("2025-03-09T12:00:00")), make_datetime(2025, 3, 10, 9, 0, 0, 250000));
    r.repeat = Json::parse(R"({"kind":"interval","every":10})");
    // Just under 25 minutes after due, two steps of ten minutes have passed, and the third gives
    // 09:30 plus the fraction.
    EXPECT_EQ(r.next_occurrence(at("2025-03-07T09:25:00")), make_datetime(2025, 3, 7, 9, 30, 0, 250000));
}

// Covers both sides of the limit on `every`: steps that can still land on a date must be used in
// full, and larger ones must end in no occurrence instead of wrapping round. The starting point is
// the first day of year 1, to leave room for the longest steps.
TEST(NextOccurrenceLarge, EveryReachableStepIsExactAndHugeOnesNeverOverflow) {
    // Steps no cap may shorten: 9,000 years of minutes, 3,000,000 days.
    auto r = with_repeat(R"({"kind":"interval","every":4733640000})", "0001-01-01T00:00:00");
    // This number does not fit in 32 bits, so a narrower type anywhere on the way would change it.
    EXPECT_EQ(r.every(), 4733640000);
    // Asked at due itself, the answer is exactly one step on, around year 9001, and the expected
    // value is worked out by adding that step directly.
    EXPECT_EQ(r.next_occurrence(at("0001-01-01T00:00:00")),
              at("0001-01-01T00:00:00") + std::chrono::minutes{4733640000});
    r.repeat = Json::parse(R"({"kind":"daily","every":3000000})");
    EXPECT_EQ(r.next_occurrence(at("0001-01-01T00:00:00")),
              at("0001-01-01T00:00:00") + std::chrono::days{3000000});
    r.repeat = Json::parse(R"({"kind":"daily","every":5000000})");
    // The wording shows the step as given, even though the check below finds no date that it could
    // reach. Describing a rule therefore says nothing about whether it will occur again.
    EXPECT_EQ(r.describe_repeat(), "Cada 5000000 dias");
    EXPECT_FALSE(r.next_occurrence(at("0001-01-01T00:00:00"))); // lands past 9999

    // Far past anything reachable: capped, no overflow, and no occurrence.
    r.repeat = Json::parse(R"({"kind":"interval","every":1e300})");
    // A number beyond the range of the integer type is held at the limit. Converting it to an
    // integer first would be undefined behaviour in C++, so the comparison has to come before the
    // conversion.
    EXPECT_EQ(r.every(), MAX_EVERY);
    EXPECT_FALSE(r.next_occurrence(at("0001-01-01T00:00:00")));
    // Digits too many for a 64-bit integer still count as a number: they give the limit and not 1,
    // which is the answer for text that is not a number.
    r.repeat = Json::parse(R"({"kind":"daily","every":"99999999999999999999999"})");
    r.due = at("8000-01-01T09:00:00");
    EXPECT_EQ(r.every(), MAX_EVERY);
    EXPECT_FALSE(r.next_occurrence(at("8000-01-01T09:00:00")));
    // Due lies a thousand years ahead of the moment asked about, so it is returned before the step
    // matters. A capped step does not make a reminder lose its pending date.
    EXPECT_EQ(r.next_occurrence(at("7999-01-01T09:00:00")), r.due); // still ahead: unchanged
}

// One row pairs a repeat, with "" for none, and the exact Spanish text shown for it.
struct DescribeCase {
    const char* repeat;
    const char* text;
};

// The texts are compared byte for byte, accents included, and the older kinds are written without
// them, as in "Cada dia". Weekdays are sorted but not made unique: [4,0,2] gives Lun, Mie, Vie,
// while [0,0] gives Lun twice. Numbers outside 0 to 6 are left out of the label, so [9,1,-1] shows
// just Mar, and a list with none left reads "Cada semana".
TEST(DescribeRepeat, EveryTextOfTheTable) {
    const DescribeCase cases[] = {
        {"", "Una vez"},
        {R"({})", "Una vez"},
        {R"({"kind":"daily","every":1})", "Cada dia"},
        {R"({"kind":"daily","every":0})", "Cada dia"},
        {R"({"kind":"daily","every":-3})", "Cada dia"},
        {R"({"kind":"daily","every":3})", "Cada 3 dias"},
        {R"({"kind":"daily","every":"3"})", "Cada 3 dias"},
        {R"({"kind":"daily","every":2.7})", "Cada 2 dias"},
        {R"({"kind":"daily","every":{"n":2}})", "Cada dia"},
        {R"({"kind":"daily","every":5000000})", "Cada 5000000 dias"},
        {R"({"kind":"weekly","every":1,"weekdays":[4,0,2]})", "Semanal (Lun, Mie, Vie)"},
        {R"({"kind":"weekly","weekdays":[0,0]})", "Semanal (Lun, Lun)"},
        {R"({"kind":"weekly","weekdays":[9,1,-1]})", "Semanal (Mar)"},
        {R"({"kind":"weekly","weekdays":[6,5]})", "Semanal (Sab, Dom)"},
        {R"({"kind":"weekly","weekdays":[7]})", "Cada semana"},
        {R"({"kind":"weekly","weekdays":[2.0,"3"]})", "Cada semana"},
        {R"({"kind":"weekly","weekdays":[]})", "Cada semana"},
        {R"({"kind":"weekly"})", "Cada semana"},
        {R"({"kind":"weekly","weekdays":"x"})", "Cada semana"},
        {R"({"kind":"interval","every":1})", "Cada 1 min"},
        {R"({"kind":"interval","every":45})", "Cada 45 min"},
        {R"({"kind":"interval"})", "Cada 1 min"},
        {R"({"kind":"fortnightly","every":2})", "Una vez"},
        // months and years, with accents unlike the older kinds
        {R"({"kind":"monthly","every":1,"day":1})", "Cada mes (día 1)"},
        {R"({"kind":"monthly","every":3,"day":15})", "Cada 3 meses (día 15)"},
        {R"({"kind":"monthly","every":1,"day":-1})", "Cada mes (último día)"},
        {R"({"kind":"monthly","every":1,"week":1,"weekday":0})", "Cada mes (primer lunes)"},
        {R"({"kind":"monthly","every":1,"week":-1,"weekday":4})", "Cada mes (último viernes)"},
        {R"({"kind":"monthly","every":1,"week":2,"weekday":2})", "Cada mes (segundo miércoles)"},
        {R"({"kind":"monthly","every":2,"week":3,"weekday":5})", "Cada 2 meses (tercer sábado)"},
        {R"({"kind":"monthly","every":1,"week":4,"weekday":6})", "Cada mes (cuarto domingo)"},
        {R"({"kind":"monthly"})", "Cada mes (día 7)"},
        {R"({"kind":"monthly","weekday":1})", "Cada mes (primer martes)"},
        {R"({"kind":"monthly","every":0,"day":99})", "Cada mes (día 7)"},
        {R"({"kind":"yearly","every":1,"month":3,"day":3})", "Cada año (3 mar)"},
        {R"({"kind":"yearly","every":2,"month":10,"day":12})", "Cada 2 años (12 oct)"},
        {R"({"kind":"yearly","every":1,"month":2,"day":-1})", "Cada año (último día de feb)"},
        {R"({"kind":"yearly","every":1,"month":1,"day":1})", "Cada año (1 ene)"},
        {R"({"kind":"yearly","every":1,"month":12,"day":25})", "Cada año (25 dic)"},
        {R"({"kind":"yearly"})", "Cada año (7 mar)"},
        // an end, for every kind that repeats
        {R"({"kind":"daily","every":1,"until":"2027-06-30T23:59:59"})", "Cada dia hasta 30/06/2027"},
        {R"({"kind":"monthly","every":1,"day":1,"until":"2027-06-30T23:59:59"})",
         "Cada mes (día 1) hasta 30/06/2027"},
        {R"({"kind":"weekly","weekdays":[2,0],"until":"2027-06-30"})", "Semanal (Lun, Mie) hasta 30/06/2027"},
        {R"({"kind":"weekly","until":"2027-06-30"})", "Cada semana hasta 30/06/2027"},
        {R"({"kind":"interval","every":30,"until":"2027-06-30 08:00"})", "Cada 30 min hasta 30/06/2027"},
        {R"({"kind":"yearly","month":3,"day":3,"until":"2030-03-03T09:00:00"})",
         "Cada año (3 mar) hasta 03/03/2030"},
        {R"({"kind":"daily","until":"pronto"})", "Cada dia"},
        {R"({"kind":"daily","until":""})", "Cada dia"},
        {R"({"kind":"fortnightly","every":2,"until":"2027-06-30T23:59:59"})", "Una vez"},
        {R"({"every":2})", "Una vez"},
        {R"("daily")", "Una vez"},
        {R"([1])", "Una vez"},
        {R"(7)", "Una vez"},
    };
    // The common due date feeds the defaults in the texts. Being 7 March, it gives "día 7" to a
    // monthly rule without a usable day, "7 mar" to a yearly rule without a date, and the first
    // week to a rule that names only a Tuesday. Changing this date changes those rows.
    for (const auto& c : cases)
        EXPECT_EQ(with_repeat(c.repeat, "2025-03-07T09:00:00").describe_repeat(), c.text) << c.repeat;
}

TEST(ReadEvery, NumbersStringsAndEverythingElse) {
    // The first member is JSON text, so a string value needs its own escaped quotes: "5" is the
    // number five, while "\"+4\"" is a string. The last row is the largest unsigned 64-bit value,
    // which a plain cast to a signed type would usually turn into -1 and so into 1.
    const std::pair<const char*, long long> cases[] = {
        {"null", 1},
        {"0", 1},
        {"false", 1},
        {"\"\"", 1},
        {"5", 5},
        {"-3", 1},
        {"2.9", 2},
        {"-0.5", 1},
        {"\" 12 \"", 12},
        {"\"+4\"", 4},
        {"\"-4\"", 1},
        {"\"4.5\"", 1},
        {"\"1 2\"", 1},
        {"true", 1},
        {"[3]", 1},
        {"{}", 1},
        {"1e300", MAX_EVERY},
        {"18446744073709551615", MAX_EVERY},
    };
    for (const auto& [text, n] : cases)
        EXPECT_EQ(read_every(Json::parse(text)), n) << text;
}

// Checks the exact text form, including key order and indentation, and that a repeat is written as
// it is held: its unusual key order and its unknown key "mine" both survive, so data the program
// does not understand is not lost on saving.
TEST(ToDict, EightKeysInOrderAndRepeatWrittenBackAsHeld) {
    // The fraction is as close to the next second as it can be, so the expected 09:30:00 shows
    // that writing cuts it off; rounding would give 09:30:01.
    Reminder r("Pagar la luz", make_datetime(2025, 3, 7, 9, 30, 0, 999999), at("2025-03-01T08:00:00"));
    // Replaces the random id from the constructor, since the whole text is compared below.
    r.id = "0123456789abcdef0123456789abcdef";
    r.repeat = Json::parse(R"({"weekdays": [4, 0], "kind": "weekly", "mine": {"a": 1}, "every": 1})");
    r.done_at = make_datetime(2025, 3, 7, 10, 0, 0, 500000);
    // The raw literal goes through platform_lines before the comparison, so the check does not
    // depend on how line ends appear in the source.
    EXPECT_EQ(json_text(r.to_dict()), platform_lines(R"({
  "id": "0123456789abcdef0123456789abcdef",
  "text": "Pagar la luz",
  "due": "2025-03-07T09:30:00",
  "repeat": {
    "weekdays": [
      4,
      0
    ],
    "kind": "weekly",
    "mine": {
      "a": 1
    },
    "every": 1
  },
  "snooze_until": null,
  "done_at": "2025-03-07T10:00:00",
  "created_at": "2025-03-01T08:00:00",
  "priority": "normal"
})"));
    // A missing repeat is written as null and its key stays in place. The empty object below is
    // written the same way, so the two states, which both mean once, cannot be told apart after
    // saving.
    r.repeat.reset();
    EXPECT_TRUE(r.to_dict()["repeat"].is_null());
    r.repeat = Json::object();
    EXPECT_TRUE(r.to_dict()["repeat"].is_null());
}

struct FromDictCase {
    const char* raw;
    const char* expected; // the file form read back; nullptr: invalid. "<fresh>" stands for a new id.
};

// Every key's rule, its fallbacks and what this program does with values the rules leave open.
TEST(FromDict, KeyByKeyWithEveryFallback) {
    // This moment occurs in none of the records, so finding it in a result proves that created_at
    // fell back to the time passed in.
    const auto now = at("2025-01-01T12:00:00");
    // The part shared by most expected records, without its braces. Several rows write due in
    // other forms, such as 20250307T0900 or with nine decimals, and all of these must come out as
    // this one text.
    const char* base_out = R"("due":"2025-03-07T09:00:00","repeat":null,"snooze_until":null,"done_at":null,)"
                           R"("created_at":"2025-01-01T12:00:00","priority":"normal")";
    // The two arguments are treated differently: the id is given bare and quoted here, whereas the
    // text must already be a JSON literal with its own quotes. That lets a row pass escaped
    // content such as a list kept as text.
    auto out = [&](const char* id, const char* text) {
        return std::string(R"({"id":")") + id + R"(","text":)" + text + "," + base_out + "}";
    };
    // Each pair holds the input and the expected record, and an empty second string means that the
    // input must be refused. They are std::string because `out` returns temporaries, and stored
    // pointers into those would dangle. Rows that look alike follow different rules: false as an
    // id counts as empty and gives a fresh one, but false as a text is kept as "false"; the text
    // is trimmed, but the id " a b " is not.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // a complete record comes back unchanged
        {R"({"id":"abc","text":"Pagar","due":"2025-03-07T09:00:00","repeat":{"kind":"daily","every":1},
            "snooze_until":"2025-03-07T09:10:00","done_at":"2025-03-08T10:00:00",
            "created_at":"2025-03-01T08:00:00","priority":"alta"})",
         R"({"id":"abc","text":"Pagar","due":"2025-03-07T09:00:00","repeat":{"kind":"daily","every":1},
            "snooze_until":"2025-03-07T09:10:00","done_at":"2025-03-08T10:00:00",
            "created_at":"2025-03-01T08:00:00","priority":"alta"})"},
        // due
        {R"({"id":"a","text":"x"})", ""},
        {R"({"id":"a","text":"x","due":""})", ""},
        {R"({"id":"a","text":"x","due":null})", ""},
        {R"({"id":"a","text":"x","due":"mañana"})", ""},
        {R"({"id":"a","text":"x","due":"2025-3-7"})", ""},
        {R"({"id":"a","text":"x","due":20250307})",
         R"({"id":"a","text":"x","due":"2025-03-07T00:00:00","repeat":null,"snooze_until":null,"done_at":null,
             "created_at":"2025-01-01T12:00:00","priority":"normal"})"},
        {R"({"id":"a","text":"x","due":true})", ""},
        {R"({"id":"a","text":"x","due":"2025-03-07"})",
         R"({"id":"a","text":"x","due":"2025-03-07T00:00:00","repeat":null,"snooze_until":null,"done_at":null,
             "created_at":"2025-01-01T12:00:00","priority":"normal"})"},
        {R"({"id":"a","text":"x","due":"2025-03-07 09:00:00.123456789"})", out("a", R"("x")")},
        {R"({"id":"a","text":"x","due":"20250307T0900"})", out("a", R"("x")")},
        // text: trimmed, required; values that are not text keep the reminder as their JSON text
        {R"({"id":"a","due":"2025-03-07T09:00"})", ""},
        {R"({"id":"a","text":"   ","due":"2025-03-07T09:00"})", ""},
        {R"({"id":"a","text":null,"due":"2025-03-07T09:00"})", ""},
        {R"({"id":"a","text":"\u00a0\t Regar \u3000\n","due":"2025-03-07T09:00"})", out("a", R"("Regar")")},
        {R"({"id":"a","text":42,"due":"2025-03-07T09:00"})", out("a", R"("42")")},
        {R"({"id":"a","text":false,"due":"2025-03-07T09:00"})", out("a", R"("false")")},
        {R"({"id":"a","text":["pan", "leche"],"due":"2025-03-07T09:00"})",
         out("a", R"("[\"pan\",\"leche\"]")")},
        // id: empty values give a fresh one; other values their text
        {R"({"text":"x","due":"2025-03-07T09:00"})", out("<fresh>", R"("x")")},
        {R"({"id":null,"text":"x","due":"2025-03-07T09:00"})", out("<fresh>", R"("x")")},
        {R"({"id":"","text":"x","due":"2025-03-07T09:00"})", out("<fresh>", R"("x")")},
        {R"({"id":0,"text":"x","due":"2025-03-07T09:00"})", out("<fresh>", R"("x")")},
        {R"({"id":false,"text":"x","due":"2025-03-07T09:00"})", out("<fresh>", R"("x")")},
        {R"({"id":{},"text":"x","due":"2025-03-07T09:00"})", out("<fresh>", R"("x")")},
        {R"({"id":42,"text":"x","due":"2025-03-07T09:00"})", out("42", R"("x")")},
        {R"({"id":" a b ","text":"x","due":"2025-03-07T09:00"})", out(" a b ", R"("x")")},
        // repeat: empty values are once; anything else is kept as it stands
        {R"({"id":"a","text":"x","due":"2025-03-07T09:00","repeat":{}})", out("a", R"("x")")},
        {R"({"id":"a","text":"x","due":"2025-03-07T09:00","repeat":false})", out("a", R"("x")")},
        {R"({"id":"a","text":"x","due":"2025-03-07T09:00","repeat":0})", out("a", R"("x")")},
        {R"({"id":"a","text":"x","due":"2025-03-07T09:00","repeat":""})", out("a", R"("x")")},
        {R"({"id":"a","text":"x","due":"2025-03-07T09:00","repeat":[]})", out("a", R"("x")")},
        {R"({"id":"a","text":"x","due":"2025-03-07T09:00","repeat":"daily"})",
         R"({"id":"a","text":"x","due":"2025-03-07T09:00:00","repeat":"daily","snooze_until":null,"done_at":null,
             "created_at":"2025-01-01T12:00:00","priority":"normal"})"},
        // optional date-times: invalid is absent; created_at falls back to now
        {R"({"id":"a","text":"x","due":"2025-03-07T09:00","snooze_until":"pronto","done_at":0,
             "created_at":"ayer"})",
         out("a", R"("x")")},
        {R"({"id":"a","text":"x","due":"2025-03-07T09:00","snooze_until":false,"done_at":"","created_at":null})",
         out("a", R"("x")")},
        // priority
        {R"({"id":"a","text":"x","due":"2025-03-07T09:00","priority":null})", out("a", R"("x")")},
        {R"({"id":"a","text":"x","due":"2025-03-07T09:00","priority":3})",
         R"({"id":"a","text":"x","due":"2025-03-07T09:00:00","repeat":null,"snooze_until":null,"done_at":null,
             "created_at":"2025-01-01T12:00:00","priority":"3"})"},
        // keys of its own are dropped
        {R"({"nota":"mía","id":"a","text":"x","due":"2025-03-07T09:00"})", out("a", R"("x")")},
        // not an object
        {R"([])", ""},
        {R"("2025-03-07T09:00")", ""},
        {R"(null)", ""},
    };
    for (const auto& [raw, expected] : cases) {
        auto r = Reminder::from_dict(Json::parse(raw), now);
        if (expected.empty()) {
            EXPECT_FALSE(r) << raw;
            // With no reminder there is nothing to write back, so the comparison below is skipped
            // and the loop goes on to the next row.
            continue;
        }
        // A failure here ends the whole test, so the rows after it are not run; the checks in the
        // refused case let the loop continue.
        ASSERT_TRUE(r) << raw;
        Json got = r->to_dict();
        // Parsing the expected text removes the line breaks and indentation used to lay out the
        // rows. Dumping both sides then compares values and key order alike.
        Json want = Json::parse(expected);
        // A random id cannot be written in the table, so the marker stands for it. The id is
        // checked for its form and then copied into the expected record, which lets the other keys
        // be compared by the same line as in ordinary rows.
        if (want["id"] == "<fresh>") {
            EXPECT_TRUE(is_fresh_id(got["id"].get<std::string>())) << raw;
            want["id"] = got["id"];
        }
        EXPECT_EQ(got.dump(), want.dump()) << raw;
    }
}

TEST(FromDict, ZoneSuffixedTimesAreReadAsLocalTime) {
    auto r = Reminder::from_dict(Json::parse(R"({"text":"x","due":"2025-03-07T09:00:00Z",
                                                 "snooze_until":"2025-03-07T11:00:00+02:00"})"),
                                 at("2025-01-01T00:00:00"));
    ASSERT_TRUE(r);
    // The local time depends on the zone of the machine running the test, so the expected value
    // comes from the parser and not from a fixed literal.
    EXPECT_EQ(r->due, *parse_iso(std::string_view{"2025-03-07T09:00:00Z"}));
    EXPECT_EQ(r->snooze_until, parse_iso(std::string_view{"2025-03-07T11:00:00+02:00"}));
    // 11:00 at two hours ahead of UTC is 09:00 UTC, the same as the due time with its Z. This is
    // the check that would catch an offset being dropped, since the clock readings differ by two
    // hours.
    EXPECT_EQ(r->due, *r->snooze_until); // the same instant, whatever the machine's zone
}

TEST(FromDict, ZoneSuffixedTimesPastTheFileYearsAreInvalid) {
    // Converted to local time these fall before year 0 or after 9999 in any zone
    // between -12 and +14 hours, and could not be written back readably.
    const auto now = at("2025-01-01T00:00:00");
    // In UTC this is 10:00 on the last day of the year before year 0. Due is required, so an
    // unusable one refuses the whole record.
    EXPECT_FALSE(Reminder::from_dict(Json::parse(R"({"text":"x","due":"0000-01-01T00:00:00+14:00"})"), now));
    // The other end of the range: in UTC this is 11:59:59 on the first day of year 10000.
    EXPECT_FALSE(Reminder::from_dict(Json::parse(R"({"text":"x","due":"9999-12-31T23:59:59-12:00"})"), now));
    // Here due is a plain local time within range, and the moment past the end is in an optional
    // field. That field is dropped and the reminder is kept, as with other unreadable optional
    // times.
    auto r = Reminder::from_dict(Json::parse(R"({"text":"x","due":"9999-12-31T12:00:00",
                                                 "done_at":"9999-12-31T23:59:59-12:00"})"),
                                 now);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->done_at);
}

// Writes a reminder and reads it back, with a four-byte UTF-8 character in the text, a repeat
// passed straight to the constructor, a snooze and a priority other than the default. All times
// are whole seconds because the written form does not hold fractions.
TEST(FromDict, RoundTripKeepsEveryField) {
    Reminder r("Tomar la pastilla 💊", at("2025-03-07T21:00:00"), at("2025-03-01T08:00:00"),
               Json::parse(R"({"kind":"interval","every":90})"));
    r.snooze_until = at("2025-03-07T21:10:00");
    r.priority = "alta";
    // The fallback time is years away from the real creation time, so a created_at lost on the way
    // would show up as 2030 in the comparison.
    auto back = Reminder::from_dict(r.to_dict(), at("2030-01-01T00:00:00"));
    ASSERT_TRUE(back);
    // Both sides are compared in their written form, which covers the id too: it was not empty, so
    // reading must keep it and not make a new one.
    EXPECT_EQ(back->to_dict(), r.to_dict());
}

} // namespace
} // namespace wobblet
