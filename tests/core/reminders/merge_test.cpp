/*
 * Checks a three-way merge of reminders at two levels: merge_reminder joins one record from its
 * base, ours and theirs states, and merge_reminders does the same for whole lists matched by id.
 * Tables of edits and cases drive the single-record tests, looking at the merged record and at the
 * restored and conflict flags beside it. The list tests then look at which records survive, in
 * what order, and which ids are reported as restored or conflicting. Across both levels a clash
 * goes to theirs, while an edited record outlives a deletion.
 */
#include "core/reminders/merge.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/iso_time.h"

namespace wobblet {
namespace {

// Two calls with the same arguments set the same values, since the dates are fixed and not taken
// from the clock. The tests rely on this when they build a side afresh with record("a") and expect
// it to count as untouched.
Reminder record(std::string id, std::string text = "Regar", const char* due = "2027-01-04T09:00:00") {
    Reminder r;
    r.id = std::move(id);
    r.text = std::move(text);
    r.due = at(due);
    r.created_at = at("2027-01-01T08:00:00");
    return r;
}

// Keeps the list's order and its duplicates, so one comparison of the ids checks both which
// records are there and where they stand.
std::vector<std::string> ids_of(const std::vector<Reminder>& list) {
    std::vector<std::string> out;
    for (const auto& r : list)
        out.push_back(r.id);
    return out;
}

// One field's edit, as a side makes it.
struct Edit {
    const char* field;
    std::function<void(Reminder&)> one;                         // an edit
    std::function<void(Reminder&)> other;                       // a different edit of the same field
    std::function<bool(const Reminder&, const Reminder&)> same; // the field agrees
};

// Both edits of a row must move the field away from what record() leaves in it and must differ
// from each other; otherwise the tests below would see no change or no clash. The completion time
// is not in the table, because it follows its own rule, tested in CompletionOnEitherSideWins.
std::vector<Edit> edits() {
    return {
        {"text", [](Reminder& r) { r.text = "Regar las plantas"; },
         [](Reminder& r) { r.text = "Regar el cactus"; },
         [](const Reminder& a, const Reminder& b) { return a.text == b.text; }},
        {"due", [](Reminder& r) { r.due = at("2027-01-05T10:00:00"); },
         [](Reminder& r) { r.due = at("2027-01-06T11:00:00"); },
         [](const Reminder& a, const Reminder& b) { return a.due == b.due; }},
        {"repeat",
         [](Reminder& r) {
             r.repeat = Json{{"kind", "daily"}, {"every", 1}};
         },
         [](Reminder& r) {
             r.repeat = Json{{"kind", "interval"}, {"every", 45}};
         },
         [](const Reminder& a, const Reminder& b) { return a.repeat == b.repeat; }},
        {"snooze_until", [](Reminder& r) { r.snooze_until = at("2027-01-04T09:10:00"); },
         [](Reminder& r) { r.snooze_until = at("2027-01-04T09:20:00"); },
         [](const Reminder& a, const Reminder& b) { return a.snooze_until == b.snooze_until; }},
        {"created_at", [](Reminder& r) { r.created_at = at("2026-12-01T08:00:00"); },
         [](Reminder& r) { r.created_at = at("2026-11-01T08:00:00"); },
         [](const Reminder& a, const Reminder& b) { return a.created_at == b.created_at; }},
        {"priority", [](Reminder& r) { r.priority = "alta"; }, [](Reminder& r) { r.priority = "baja"; },
         [](const Reminder& a, const Reminder& b) { return a.priority == b.priority; }},
    };
}

TEST(MergeReminder, AFieldChangedOnOneSideTakesThatSide) {
    const Reminder base = record("a");
    for (const Edit& e : edits()) {
        SCOPED_TRACE(e.field);
        Reminder changed = base;
        e.one(changed);
        // The same edited record is passed first as ours and then as theirs, with base on the
        // other side, so the outcome may not depend on which side made the edit.
        for (bool ours_changed : {true, false}) {
            const Reminder& ours = ours_changed ? changed : base;
            const Reminder& theirs = ours_changed ? base : changed;
            RecordMerge m = merge_reminder(base, ours, theirs);
            // An assertion that stops the test, because the next line dereferences the optional
            // result.
            ASSERT_TRUE(m.result);
            EXPECT_TRUE(e.same(*m.result, changed)) << (ours_changed ? "ours" : "theirs");
            EXPECT_FALSE(m.conflict);
            EXPECT_FALSE(m.restored);
        }
    }
}

TEST(MergeReminder, AFieldChangedOnBothSidesTakesTheirsAndOursOtherFieldsStillApply) {
    const Reminder base = record("a");
    const auto all = edits();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Edit& e = all[i];
        // Pairs each field with the next one in the table, and the modulo wraps the last round:
        // with six rows, i = 5 gives (5 + 1) % 6 = 0, so priority is paired with text.
        const Edit& elsewhere = all[(i + 1) % all.size()];
        SCOPED_TRACE(e.field);
        Reminder ours = base, theirs = base;
        e.one(ours);
        // Ours now differs from base in two fields and theirs in one. A merge that picked a whole
        // record instead of going field by field would lose this second edit.
        elsewhere.one(ours);
        e.other(theirs);
        RecordMerge m = merge_reminder(base, ours, theirs);
        ASSERT_TRUE(m.result);
        EXPECT_TRUE(e.same(*m.result, theirs));
        EXPECT_TRUE(elsewhere.same(*m.result, ours)) << elsewhere.field;
        // The clash is settled in favour of theirs and still reported, so the caller can tell that
        // ours lost a value.
        EXPECT_TRUE(m.conflict);

        // The same change made on both sides is no conflict.
        Reminder both = base;
        e.one(both);
        RecordMerge agreed = merge_reminder(base, both, both);
        EXPECT_TRUE(e.same(*agreed.result, both));
        EXPECT_FALSE(agreed.conflict);
    }
}

// A completion beats a reopening when both sides changed the field, even where theirs is the side
// that reopened: base t1, ours t2, theirs empty gives t2. A reopening holds when the other side
// still has the base value.
TEST(MergeReminder, CompletionOnEitherSideWins) {
    const auto t1 = at("2027-01-04T09:01:00"), t2 = at("2027-01-04T09:02:00");
    struct Case {
        const char* name;
        // An empty time means the reminder is open, so a reopening is a step from a time to
        // nullopt.
        std::optional<LocalDateTime> base, ours, theirs, expected;
    } cases[] = {
        {"done here", std::nullopt, t1, std::nullopt, t1},
        {"done there", std::nullopt, std::nullopt, t2, t2},
        {"done on both sides", std::nullopt, t1, t2, t2},
        {"reopened there, untouched here", t1, t1, std::nullopt, std::nullopt},
        {"reopened here, done again there", t1, std::nullopt, t2, t2},
        {"done again here, reopened there", t1, t2, std::nullopt, t2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copies are made before any done_at is set, so the three records start alike and then
        // differ in just the values of the row.
        Reminder base = record("a"), ours = base, theirs = base;
        base.done_at = c.base;
        ours.done_at = c.ours;
        theirs.done_at = c.theirs;
        theirs.text = "Regar las plantas"; // an edit beside it survives too
        RecordMerge m = merge_reminder(base, ours, theirs);
        ASSERT_TRUE(m.result);
        EXPECT_EQ(m.result->done_at, c.expected);
        EXPECT_EQ(m.result->text, "Regar las plantas");
    }
}

// An absent record stands for deleted when base has it and for not added when base lacks it. A
// deletion goes through if the other side left the record alone; against an edit it loses, and
// restored says so.
TEST(MergeReminder, DeletionsAndAdditions) {
    const Reminder base = record("a");
    Reminder edited = base;
    edited.text = "Regar las plantas";
    // Shares the id and the dates with the other records and differs in the text, which makes it a
    // clashing addition under one id.
    Reminder other = record("a", "Otra cosa");
    struct Case {
        const char* name;
        std::optional<Reminder> base, ours, theirs;
        std::optional<std::string> text; // absent: gone
        bool restored, conflict;
    } cases[] = {
        {"deleted there, untouched here", base, base, std::nullopt, std::nullopt, false, false},
        {"deleted here, untouched there", base, std::nullopt, base, std::nullopt, false, false},
        {"deleted on both sides", base, std::nullopt, std::nullopt, std::nullopt, false, false},
        {"deleted there, edited here", base, edited, std::nullopt, "Regar las plantas", true, false},
        {"deleted here, edited there", base, std::nullopt, edited, "Regar las plantas", true, false},
        {"added here", std::nullopt, edited, std::nullopt, "Regar las plantas", false, false},
        {"added there", std::nullopt, std::nullopt, edited, "Regar las plantas", false, false},
        {"added on both sides alike", std::nullopt, edited, edited, "Regar las plantas", false, false},
        {"added on both sides apart", std::nullopt, edited, other, "Otra cosa", false, true},
        {"never there", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordMerge m = merge_reminder(c.base, c.ours, c.theirs);
        // Checks presence before the text, so a row that expects a record cannot go on to
        // dereference an empty result.
        ASSERT_EQ(m.result.has_value(), c.text.has_value());
        if (c.text) {
            EXPECT_EQ(m.result->text, *c.text);
        }
        EXPECT_EQ(m.restored, c.restored);
        EXPECT_EQ(m.conflict, c.conflict);
    }
}

// The pet and a hand edit of the file at once: each side's work survives.
TEST(MergeReminders, EverySidesWorkSurvivesInTheFilesOrder) {
    const std::vector<Reminder> base = {record("a", "Regar"), record("b", "Gimnasio"), record("c", "Leer"),
                                        record("d", "Llamar a Ana")};
    std::vector<Reminder> ours = base; // the pet: completes b, adds e, deletes d
    ours[1].done_at = at("2027-01-04T09:00:30");
    // Removes d, at index 3. It is done after the edit of index 1 and before e is appended.
    ours.erase(ours.begin() + 3);
    ours.push_back(record("e", "Comprar pan"));
    std::vector<Reminder> theirs = base; // the editor: renames b, deletes c, adds f first
    // Index 1 is still b here. Once f is inserted at the front, the same index would mean a, so
    // the rename has to come first.
    theirs[1].text = "Gimnasio 🏋";
    theirs.erase(theirs.begin() + 2);
    theirs.insert(theirs.begin(), record("f", "Sacar la basura"));

    ListMerge m = merge_reminders(base, ours, theirs);
    // Theirs sets the order, f, a, b, and the addition from ours follows at the end. Records c and
    // d are gone because each was deleted on one side and unchanged on the other.
    EXPECT_EQ(ids_of(m.items), (std::vector<std::string>{"f", "a", "b", "e"}));
    // Record b joins the name from theirs with the completion from ours; the two edits touch
    // different fields, so no conflict is listed.
    EXPECT_EQ(m.items[2].text, "Gimnasio 🏋");
    EXPECT_TRUE(m.items[2].is_done());
    EXPECT_TRUE(m.restored.empty());
    EXPECT_TRUE(m.conflicts.empty());
}

TEST(MergeReminders, RestoredAndConflictingIdsAreNamed) {
    const std::vector<Reminder> base = {record("a"), record("b")};
    std::vector<Reminder> ours = base, theirs = base;
    ours[0].text = "Regar hoy"; // edited here, deleted there
    theirs.erase(theirs.begin());
    ours[1].text = "Uno"; // both renamed b
    // After the erase above, index 0 of theirs is b.
    theirs[0].text = "Dos";
    ListMerge m = merge_reminders(base, ours, theirs);
    // Theirs now holds b alone, so the restored a comes after it and does not return to its old
    // first place.
    EXPECT_EQ(ids_of(m.items), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(m.items[0].text, "Dos");
    EXPECT_EQ(m.items[1].text, "Regar hoy");
    EXPECT_EQ(m.restored, std::vector<std::string>{"a"});
    EXPECT_EQ(m.conflicts, std::vector<std::string>{"b"});
}

// The first a in theirs equals base and merges with the edit from ours, giving Regar hoy. The
// second has no base record left to pair with and is kept with its own text, not dropped or
// merged.
TEST(MergeReminders, ASecondRecordWithAKnownIdIsKeptAsTheOtherSideWroteIt) {
    const std::vector<Reminder> base = {record("a")};
    std::vector<Reminder> ours = base;
    ours[0].text = "Regar hoy";
    std::vector<Reminder> theirs = {record("a"), record("a", "Copia a mano")};
    ListMerge m = merge_reminders(base, ours, theirs);
    ASSERT_EQ(m.items.size(), 2u);
    EXPECT_EQ(m.items[0].text, "Regar hoy");
    EXPECT_EQ(m.items[1].text, "Copia a mano");
}

} // namespace
} // namespace wobblet
