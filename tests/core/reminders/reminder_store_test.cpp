/*
 * Checks that a reminder store keeps its in-memory list and one JSON file in step, even when other
 * writers touch the file. Tests put exact text at the path, act through the store, then compare
 * its public items with the file parsed back. Adding, snoozing, completing and removing save by
 * themselves, while direct edits of items wait for a save. A save merges what others wrote since
 * the last read, and a digest and a file stamp tell whether there is something new. A hook before
 * the replace, a lock and refused writes force orderings that timing would otherwise decide.
 */
#include "core/reminders/reminder_store.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "support/fifo.h"
#include "support/iso_time.h"
#include "support/line_ends.h"
#include "support/temp_dir.h"
#ifndef _WIN32 // file-size limits
#include "support/writes_refused.h"
#endif

namespace wobblet {
namespace {

// Rewrites the file in place, in binary mode, so that line ends and invalid UTF-8 reach the disk
// byte for byte. The stream closes on return, which makes the whole text visible to the next read.
void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Matches by prefix because the rest of a copy's name is not fixed. Directory order is
// unspecified, so a test may index the result only after checking that it holds exactly one path.
std::vector<fs::path> unreadable_copies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("reminders.json.unreadable-"))
            out.push_back(e.path());
    return out;
}

// Turns a list into its ids so that one comparison checks membership, order and duplicates
// together.
std::vector<std::string> ids_of(const std::vector<Reminder>& list) {
    std::vector<std::string> out;
    for (const auto& r : list)
        out.push_back(r.id);
    return out;
}

// Joins the JSON by hand without escaping, so the arguments must not need any, and extra has to
// begin with its own comma. For example, record("a", "2025-03-07") gives {"id":"a","text":"t
// a","due":"2025-03-07"}.
std::string record(const char* id, const char* due, const char* extra = "") {
    return std::string(R"({"id":")") + id + R"(","text":"t )" + id + R"(","due":")" + due + "\"" + extra +
           "}";
}

// GoogleTest builds a new fixture for every test, so each one starts with its own folder. tmp_
// must stay declared before file_, whose initialiser uses it.
class StoreTest : public ::testing::Test {
protected:
    // A fixed noon in place of the real clock: with the records used here, 09:00 on the same day
    // is overdue and 09:00 on the next day is still to come.
    const LocalDateTime now_ = at("2025-03-07T12:00:00");
    TempDir tmp_;
    fs::path file_ = tmp_.path() / "reminders.json";

    // A store over a file holding records a, b, c (a and c due before now, b after).
    std::unique_ptr<ReminderStore> filled() {
        // File order is a, b, c while due order is c, a, b, so a test can tell the two apart.
        spit(file_, "[" + record("a", "2025-03-07T09:00:00") + "," + record("b", "2025-03-08T09:00:00") +
                        "," + record("c", "2025-03-07T08:00:00") + "]");
        auto s = std::make_unique<ReminderStore>(file_, now_);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns a pointer.
        EXPECT_EQ(s->items.size(), 3u);
        return s;
    }
};

TEST_F(StoreTest, NoFileIsAnEmptyListWithTheDigestOfAnEmptyArray) {
    ReminderStore store(file_, now_);
    EXPECT_TRUE(store.items.empty());
    EXPECT_EQ(store.path(), file_);
    EXPECT_FALSE(fs::exists(file_)); // loading never creates the file
    EXPECT_FALSE(store.changed_on_disk());

    // With no file the store acts as if it had read the two characters [], so the same text
    // appearing later matches the digest it already holds.
    spit(file_, "[]");
    EXPECT_FALSE(store.changed_on_disk()) << "exactly [] by hand is no change";
    // The digest covers the text and not its parsed meaning: this is still an empty list, yet it
    // counts as a change until a load takes the new digest.
    spit(file_, "[]\n");
    EXPECT_TRUE(store.changed_on_disk()) << "a line end after [] is a change";
    EXPECT_TRUE(store.load(now_));
    EXPECT_TRUE(store.items.empty());
    EXPECT_FALSE(store.changed_on_disk());
}

// Each operation saves by itself, and the check after it shows that the save also renewed the
// digest. Without that, a watcher would reload the store's own writes.
TEST_F(StoreTest, OwnWritesAreNeverChanges) {
    ReminderStore store(file_, now_);
    auto id = store.add(Reminder("Pagar la luz", at("2025-03-07T09:00:00"), now_)).id;
    EXPECT_FALSE(store.changed_on_disk());
    store.add(
        Reminder("Regar", at("2025-03-07T10:00:00"), now_, Json::parse(R"({"kind":"daily","every":1})")));
    EXPECT_FALSE(store.changed_on_disk());
    store.snooze(*store.get(id), 10, now_);
    EXPECT_FALSE(store.changed_on_disk());
    // items[1] is the daily reminder due at 10:00, so completing it at noon exercises the save of
    // a repeat that moves on, not of one marked done.
    store.complete(store.items[1], now_);
    EXPECT_FALSE(store.changed_on_disk());
    store.remove(id);
    EXPECT_FALSE(store.changed_on_disk());
    store.save();
    EXPECT_FALSE(store.changed_on_disk());

    // What was written reads back as the same list.
    ReminderStore again(file_, at("2030-01-01T00:00:00"));
    // The second store loads with a clock years ahead, so a field filled from the loading time
    // instead of from the file would make the two records differ.
    ASSERT_EQ(again.items.size(), 1u);
    EXPECT_EQ(again.items[0].to_dict(), store.items[0].to_dict());
    EXPECT_TRUE(unreadable_copies(tmp_.path()).empty());
}

// Line ends are levelled before the digest is taken. The same text is tried with LF, CR LF and
// lone CR, and then with one extra space to show that other whitespace still counts.
TEST_F(StoreTest, LineEndOnlyChangesAreNotChanges) {
    auto store = filled();
    store->save();
    const std::string written = slurp(file_);
    std::string lf;
    for (char c : written)
        if (c != '\r')
            lf += c;
    EXPECT_EQ(written, platform_lines(lf)) << "the platform's line ends";
    std::string crlf, cr;
    for (char c : lf) {
        // Builds both variants in one pass from the LF form: "[\n" becomes "[\r\n" in one and
        // "[\r" in the other.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    spit(file_, crlf);
    EXPECT_FALSE(store->changed_on_disk());
    spit(file_, cr);
    EXPECT_FALSE(store->changed_on_disk());
    // A single blank at the end is enough to be a change, so the levelling does not reach beyond
    // line ends.
    spit(file_, crlf + " ");
    EXPECT_TRUE(store->changed_on_disk());
    // A file read with CR LF records the digest of its LF form.
    spit(file_, crlf);
    ASSERT_TRUE(store->load(now_));
    spit(file_, lf);
    EXPECT_FALSE(store->changed_on_disk());
}

// One text that must fail to load, with the answer the change check has to give both before and
// after the failed attempt.
struct CorruptCase {
    const char* name;
    std::string content;
    bool counts_as_changed; // text that is not UTF-8 is unreadable for the change check
};

TEST_F(StoreTest, CorruptFilesFailAndKeepTheListAndDigest) {
    // The deep nesting case is balanced, 301 arrays one inside the other, so its syntax is valid
    // and the depth alone must make the load fail.
    const CorruptCase cases[] = {
        {"object", "{}", true},
        {"number", "42", true},
        {"empty", "", true},
        {"blanks", " \n\t ", true},
        {"byte-order mark", "\xEF\xBB\xBF[]", true},
        {"truncated", "[{\"id\":", true},
        {"trailing garbage", "[] []", true},
        {"not UTF-8", "[\"\xFF\"]", false},
        {"overlong UTF-8", "[\"\xC0\xAF\"]", false},
        {"encoded surrogate", "[\"\xED\xA0\x80\"]", false},
        {"nested too deep", "[" + std::string(300, '[') + std::string(300, ']') + "]", true},
    };
    // One store goes through all the cases, so damage that a failed load did to the list or the
    // digest would also show in the cases after it.
    auto store = filled();
    auto before = ids_of(store->items);
    for (const auto& c : cases) {
        spit(file_, c.content);
        EXPECT_EQ(store->changed_on_disk(), c.counts_as_changed) << c.name;
        EXPECT_FALSE(store->load(now_)) << c.name;
        EXPECT_EQ(ids_of(store->items), before) << c.name;
        // Had the failed load taken the digest of the bad text, the cases that expect true would
        // turn false here and the file would stop counting as changed.
        EXPECT_EQ(store->changed_on_disk(), c.counts_as_changed) << c.name << " (the digest is unchanged)";
    }
}

// The constructor does not report the failure: it leaves an empty list and no digest that matches
// the file. The file therefore keeps counting as changed, which gives a later load a reason to try
// again.
TEST_F(StoreTest, CorruptFileAtStartIsAnEmptyListThatKeepsCountingAsChanged) {
    spit(file_, "{\"oops\": true}");
    ReminderStore store(file_, now_);
    EXPECT_TRUE(store.items.empty());
    EXPECT_TRUE(store.changed_on_disk());
    EXPECT_FALSE(store.load(now_));
    EXPECT_TRUE(store.changed_on_disk());
}

// Seven elements go in, of which only a and b are usable: the others are a number, a string, a
// null, an array and an object without a due date. Loading still succeeds, and the loss becomes
// real only when a save rewrites the file.
TEST_F(StoreTest, MixedArrayKeepsValidRecordsAndTheNextSaveDropsTheRestKeepingACopy) {
    spit(file_, "[1, \"texto\", null, [], " + record("a", "2025-03-07T09:00:00") +
                    R"(, {"id":"x","text":"sin fecha"}, )" + record("b", "2025-03-07") + "]");
    ReminderStore store(file_, now_);
    EXPECT_EQ(ids_of(store.items), (std::vector<std::string>{"a", "b"}));
    // The digest describes the text that was read, including the elements that were skipped, so
    // leaving records out does not make the file look changed.
    EXPECT_FALSE(store.changed_on_disk());
    store.save();
    Json written = Json::parse(slurp(file_));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]["id"], "a");
    // A due given as a date alone is read as midnight and written back in the full form.
    EXPECT_EQ(written[1]["due"], "2025-03-07T00:00:00");
    auto copies = unreadable_copies(tmp_.path());
    ASSERT_EQ(copies.size(), 1u) << "the dropped elements are the user's text";
    EXPECT_EQ(Json::parse(slurp(copies[0])).size(), 7u);
    store.save();
    EXPECT_EQ(unreadable_copies(tmp_.path()).size(), 1u) << "once written, the file is the store's own";
}

// An id that is missing or empty is derived from the record, not drawn at random. That lets
// separate loads and separate stores agree on it without writing it to the file.
TEST_F(StoreTest, LoadingNeverWritesAndARecordWithoutAnIdGetsTheSameIdAtEveryReading) {
    const std::string text = R"([{"text":"sin id","due":"2025-03-07T09:00"},
                                 {"text":"otro","due":"2025-03-07T09:00"},
                                 {"text":"sin id","due":"2025-03-07T09:00", "id": ""},
                                 {"text":"sin id","due":"2025-03-07T09:00"}])";
    spit(file_, text);
    ReminderStore store(file_, now_);
    ASSERT_EQ(store.items.size(), 4u);
    // A missing creation time is filled from the clock passed to the load. The derived id must not
    // depend on it, or the store opened with the 2030 clock below would get other ids.
    EXPECT_EQ(store.items[0].created_at, now_);
    const std::vector<std::string> first = ids_of(store.items);
    for (const std::string& id : first)
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(first[0].size(), 32u);
    EXPECT_NE(first[0], first[1]) << "another text, another id";
    // The first, third and fourth records have the same text and due, so content alone would give
    // them one id. They must still differ, or get and remove could not tell them apart.
    EXPECT_NE(first[0], first[3]) << "records alike are told apart";
    EXPECT_NE(first[2], first[3]) << "an empty id is no id";
    ASSERT_TRUE(store.load(now_));
    EXPECT_EQ(ids_of(store.items), first) << "the same at every load";
    EXPECT_EQ(ids_of(ReminderStore(file_, at("2030-01-01T00:00:00")).items), first)
        << "and in any other store or process";
    EXPECT_EQ(slurp(file_), text);

    // Another record before them changes none of their ids.
    spit(file_, "[" + record("n", "2025-03-08T09:00:00") + "," + text.substr(1));
    ASSERT_TRUE(store.load(now_));
    ASSERT_EQ(store.items.size(), 5u);
    const std::vector<std::string> now_ids = ids_of(store.items);
    // Skips n and compares the other four. An id derived from the position in the file would have
    // shifted here.
    EXPECT_EQ(std::vector<std::string>(now_ids.begin() + 1, now_ids.end()), first);
}

// A record written by hand without an id, changed by the program while a new hand edit
// (which still leaves it without an id) waits on disk: one record, with both changes.
TEST_F(StoreTest, ARecordWithoutAnIdIsMergedAsItselfAndNeverDoubled) {
    spit(file_, R"([{"text":"Regar","due":"2025-03-07T09:00:00"}])");
    ReminderStore store(file_, now_);
    // The record has no id on disk, so the store works with the derived one. The edited file
    // yields the same id again, and that is how the merge matches the two.
    ASSERT_EQ(store.items.size(), 1u);
    spit(file_,
         R"([{"text":"Regar","due":"2025-03-07T09:00:00"}, )" + record("h", "2025-03-09T09:00:00") + "]");
    store.snooze(store.items[0], 30, now_);
    const Json written = Json::parse(slurp(file_));
    // Three records here would mean the snoozed record had been added beside its own copy from the
    // file.
    ASSERT_EQ(written.size(), 2u) << written.dump();
    EXPECT_EQ(written[0]["text"], "Regar");
    EXPECT_EQ(written[0]["snooze_until"], "2025-03-07T12:30:00");
    EXPECT_EQ(written[1]["id"], "h");
}

// Loading accepts repeated ids and keeps both records. From then on an id stands for the first of
// them in get and for all of them in remove.
TEST_F(StoreTest, DuplicateIdsGetFindsTheFirstAndRemoveDeletesAll) {
    spit(file_, "[" + record("d", "2025-03-07T09:00:00") + "," + record("e", "2025-03-07T09:00:00") + "," +
                    record("d", "2025-03-07T10:00:00") + "]");
    ReminderStore store(file_, now_);
    ASSERT_NE(store.get("d"), nullptr);
    EXPECT_EQ(store.get("d"), &store.items[0]);
    EXPECT_EQ(store.get("zzz"), nullptr);
    store.remove("d");
    EXPECT_EQ(ids_of(store.items), (std::vector<std::string>{"e"}));
    EXPECT_EQ(Json::parse(slurp(file_)).size(), 1u);
    store.remove("nobody"); // saves all the same
    EXPECT_FALSE(store.changed_on_disk());
}

// The snooze time, when there is one, replaces the due time in either direction. snoozed counts as
// 10:00 despite its 07:00 due, and snoozed_early as 08:30 despite 11:30, which gives 08:30, 09:00,
// 09:00, 10:00, 11:00 and then 13:00. The done record appears in neither list.
TEST_F(StoreTest, DueNowAndPendingSortByEffectiveDueKeepingFileOrderOnTies) {
    spit(file_,
         "[" + record("late", "2025-03-07T11:00:00") + "," + record("tie1", "2025-03-07T09:00:00") + "," +
             record("future", "2025-03-07T13:00:00") + "," + record("tie2", "2025-03-07T09:00:00") + "," +
             record("done", "2025-03-07T08:00:00", R"(,"done_at":"2025-03-07T08:05:00")") + "," +
             record("snoozed", "2025-03-07T07:00:00", R"(,"snooze_until":"2025-03-07T10:00:00")") + "," +
             record("snoozed_early", "2025-03-07T11:30:00", R"(,"snooze_until":"2025-03-07T08:30:00")") +
             "]");
    ReminderStore store(file_, now_);
    EXPECT_EQ(ids_of(store.due_now(now_)),
              (std::vector<std::string>{"snoozed_early", "tie1", "tie2", "snoozed", "late"}));
    EXPECT_EQ(ids_of(store.pending()),
              (std::vector<std::string>{"snoozed_early", "tie1", "tie2", "snoozed", "late", "future"}));
    // Both ties are due at exactly 09:00 and are included, so the limit of due_now is inclusive.
    EXPECT_EQ(ids_of(store.due_now(at("2025-03-07T09:00:00"))),
              (std::vector<std::string>{"snoozed_early", "tie1", "tie2"}));
}

// Covers the three outcomes of completing an overdue reminder: a known repeat moves from the 7th
// to the 8th and stays open, a one-off gets done_at, and an unknown repeat is treated as a
// one-off. In the first two the snooze is cleared as well.
TEST_F(StoreTest, CompleteMovesARepeatOrMarksDoneAndRewritesTheFile) {
    spit(file_, "[" +
                    record("daily", "2025-03-07T09:00:00",
                           R"(,"repeat":{"kind":"daily","every":1},"snooze_until":"2025-03-07T09:10:00")") +
                    "," + record("once", "2025-03-07T09:00:00", R"(,"snooze_until":"2025-03-07T09:10:00")") +
                    "," + record("odd", "2025-03-07T09:00:00", R"(,"repeat":{"kind":"fortnightly"})") + "]");
    ReminderStore store(file_, now_);
    store.complete(*store.get("daily"), now_);
    store.complete(*store.get("once"), now_);
    store.complete(*store.get("odd"), now_);

    const Reminder& daily = *store.get("daily");
    EXPECT_EQ(daily.due, at("2025-03-08T09:00:00"));
    EXPECT_FALSE(daily.done_at);
    EXPECT_FALSE(daily.snooze_until);
    const Reminder& once = *store.get("once");
    EXPECT_EQ(once.done_at, now_);
    EXPECT_FALSE(once.snooze_until);
    EXPECT_EQ(once.due, at("2025-03-07T09:00:00"));
    EXPECT_EQ(store.get("odd")->done_at, now_) << "a kind the rules do not know completes as a one-off";

    Json written = Json::parse(slurp(file_));
    EXPECT_EQ(written[0]["due"], "2025-03-08T09:00:00");
    EXPECT_TRUE(written[0]["snooze_until"].is_null());
    EXPECT_EQ(written[1]["done_at"], "2025-03-07T12:00:00");
    // The repeat rule that was not understood is written back as it came, so a save does not strip
    // it from the user's file.
    EXPECT_EQ(written[2]["repeat"], Json::parse(R"({"kind":"fortnightly"})"));
}

// The due date is tomorrow, so this occurrence has not come yet. Completing must not skip it: the
// repeat does not advance and the record is not marked done, and only the snooze to 13:00 goes.
TEST_F(StoreTest, CompletingEarlyOnlyClearsTheSnooze) {
    spit(file_, "[" +
                    record("d", "2025-03-08T09:00:00",
                           R"(,"repeat":{"kind":"daily"},"snooze_until":"2025-03-07T13:00:00")") +
                    "]");
    ReminderStore store(file_, now_);
    store.complete(store.items[0], now_);
    EXPECT_EQ(store.items[0].due, at("2025-03-08T09:00:00"));
    EXPECT_FALSE(store.items[0].snooze_until);
    EXPECT_FALSE(store.items[0].done_at);
}

TEST_F(StoreTest, CompletingTheLastOccurrenceBeforeTheEndMarksItDone) {
    // Monthly on the 7th until the end of April: March moves to April, April is the last.
    spit(file_,
         "[" +
             record("rent", "2025-03-07T09:00:00",
                    R"(,"repeat":{"kind":"monthly","every":1,"day":7,"until":"2025-04-30T23:59:59"})") +
             "," +
             record("pills", "2025-03-07T09:00:00",
                    R"(,"repeat":{"kind":"daily","every":1,"until":"2025-03-07T23:59:59"})") +
             "]");
    ReminderStore store(file_, now_);
    // The next date is compared with the end of the rule. From March 7 the next is April 7, within
    // April 30, so the reminder moves. From April 7 it would be May 7, past the end, so it is
    // marked done and its due stays at April 7.
    store.complete(*store.get("rent"), now_);
    EXPECT_EQ(store.get("rent")->due, at("2025-04-07T09:00:00"));
    EXPECT_FALSE(store.get("rent")->done_at);
    store.complete(*store.get("rent"), at("2025-04-07T09:05:00"));
    EXPECT_EQ(store.get("rent")->done_at, at("2025-04-07T09:05:00"));
    EXPECT_EQ(store.get("rent")->due, at("2025-04-07T09:00:00"));
    store.complete(*store.get("pills"), now_);
    EXPECT_EQ(store.get("pills")->done_at, now_) << "the next day is past the end";

    Json written = Json::parse(slurp(file_));
    EXPECT_EQ(written[0]["done_at"], "2025-04-07T09:05:00");
    EXPECT_EQ(written[0]["repeat"]["until"], "2025-04-30T23:59:59") << "the rule is kept as it was";
}

// The minutes count from the given now and not from the due time: a was due at 09:00, and ten
// minutes from 12:00 gives 12:10, not 09:10. Until then a leaves due_now, and c is the only
// overdue record left.
TEST_F(StoreTest, SnoozeSetsSnoozeUntilFromNow) {
    auto store = filled();
    store->snooze(*store->get("a"), 10, now_);
    EXPECT_EQ(store->get("a")->snooze_until, at("2025-03-07T12:10:00"));
    EXPECT_EQ(Json::parse(slurp(file_))[0]["snooze_until"], "2025-03-07T12:10:00");
    EXPECT_EQ(ids_of(store->due_now(now_)), (std::vector<std::string>{"c"}));
}

// The store recognises a record by its place in items, not by its id or content: an exact copy is
// refused. Callers must pass a reference to an element of the list, such as the one get points to.
TEST_F(StoreTest, OperationsRefuseARecordTheStoreDoesNotHold) {
    auto store = filled();
    Reminder copy = store->items[0];
    EXPECT_THROW(store->snooze(copy, 10, now_), std::invalid_argument);
    EXPECT_THROW(store->complete(copy, now_), std::invalid_argument);
    EXPECT_FALSE(store->items[0].snooze_until);
}

// A missing file is not taken as an emptied list. The records stay in memory, and the save made by
// remove writes the two that are left.
TEST_F(StoreTest, VanishedFileIsNoChangeAndTheNextSaveWritesItAgain) {
    auto store = filled();
    fs::remove(file_);
    EXPECT_FALSE(store->changed_on_disk());
    EXPECT_EQ(store->items.size(), 3u);
    store->remove("b");
    EXPECT_EQ(Json::parse(slurp(file_)).size(), 2u);
}

TEST_F(StoreTest, SaveKeepsACopyOfAFileThatFailedToLoad) {
    auto store = filled();
    // The comma between text and due is missing, so the whole array fails to parse and none of its
    // records can be merged.
    const std::string hand_edit =
        "[{\"id\":\"a\", \"text\": \"se me olvidó una coma\" \"due\": \"2025-03-07\"}]";
    spit(file_, hand_edit);
    ASSERT_TRUE(store->changed_on_disk());
    ASSERT_FALSE(store->load(now_));
    // The removal saves, and that save would replace text the store could not read. It first puts
    // that text aside byte for byte, then writes the two remaining records.
    store->remove("c");

    auto copies = unreadable_copies(tmp_.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(slurp(copies[0]), hand_edit);
    EXPECT_EQ(Json::parse(slurp(file_)).size(), 2u);
    EXPECT_FALSE(store->changed_on_disk());

    store->remove("b"); // the file is the store's own again: no further copy
    EXPECT_EQ(unreadable_copies(tmp_.path()).size(), 1u);
}

// Here no load has failed beforehand, so the save itself must notice that the text on disk cannot
// be read and keep a copy before replacing it.
TEST_F(StoreTest, SaveKeepsACopyOfAFileThatIsNotUtf8EvenWithoutALoadAttempt) {
    auto store = filled();
    const std::string latin1 = "[{\"text\": \"Caf\xE9\", \"due\": \"2025-03-07\"}]";
    spit(file_, latin1);
    EXPECT_FALSE(store->changed_on_disk()); // not a change the watcher reloads
    store->save();
    auto copies = unreadable_copies(tmp_.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(slurp(copies[0]), latin1);
}

TEST_F(StoreTest, SaveRefusesToReplaceAFileItCanNeitherReadNorCopy) {
    // Not a regular file: the store cannot read it, so it starts empty, and a save
    // must not destroy it either.
    fs::create_directories(file_ / "inside");
    ReminderStore store(file_, now_);
    EXPECT_TRUE(store.items.empty());
    EXPECT_FALSE(store.changed_on_disk());
    EXPECT_ANY_THROW(store.add(Reminder("x", now_, now_)));
    // The subfolder shows that the save neither replaced nor emptied the folder standing at the
    // file's path.
    EXPECT_TRUE(fs::is_directory(file_ / "inside"));
    EXPECT_EQ(store.items.size(), 1u) << "the change stays in memory";
}

#ifndef _WIN32
// A named pipe at reminders.json is treated as a folder is: never opened (which would wait
// for a writer), an empty list, and a save that fails instead of replacing it.
TEST_F(StoreTest, APipeAtTheFilesPathIsNeitherReadNorReplaced) {
    // Opening a pipe for reading blocks until a writer comes, so the store has to find out what
    // stands at the path before it opens it. The pipe object records whether anyone did.
    WatchedFifo pipe(file_);
    ReminderStore store(file_, now_);
    EXPECT_TRUE(store.items.empty());
    EXPECT_FALSE(store.changed_on_disk());
    EXPECT_ANY_THROW(store.add(Reminder("x", now_, now_)));
    EXPECT_EQ(store.items.size(), 1u) << "the change stays in memory";
    EXPECT_TRUE(store.unsaved());
    EXPECT_FALSE(pipe.opened());
    EXPECT_TRUE(pipe.still_there());
    // Collects whatever the failed save left in the folder. The lock file is passed over because
    // taking the lock may create it.
    std::vector<fs::path> beside;
    for (auto& e : fs::directory_iterator(tmp_.path()))
        if (e.path() != file_ && e.path() != store.lock_path())
            beside.push_back(e.path());
    EXPECT_TRUE(beside.empty()) << "no copy aside";
}
#endif

#ifndef _WIN32 // file-size limits
TEST_F(StoreTest, FailedWriteKeepsTheFileTheChangeAndTheDigest) {
    auto store = filled();
    store->save();
    std::string before = slurp(file_);

    // Writes beyond a few bytes fail with EFBIG while the limit holds.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // The signal has to be ignored before the limit is lowered: by default SIGXFSZ ends the
    // process, and the write would not come back with an error.
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards without special rights. Sixteen bytes are fewer than one record
    // needs.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_ANY_THROW(store->remove("a"));
    // The limit holds for the whole process, so it is restored before the checks below and the
    // save that has to succeed.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(slurp(file_), before);
    EXPECT_EQ(store->items.size(), 2u);
    EXPECT_TRUE(store->unsaved());
    EXPECT_FALSE(store->changed_on_disk()) << "the digest still describes the file on disk";
    store->save(); // the next save succeeds
    EXPECT_FALSE(store->unsaved());
    EXPECT_EQ(Json::parse(slurp(file_)).size(), 2u);
}
#endif

// The same search for any prefix. The merge tests use it for the copies named "unseen", which hold
// text that a save took out of the file without merging it.
std::vector<fs::path> copies_named(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(prefix))
            out.push_back(e.path());
    return out;
}

// Saved by the user a moment before the program's own save, before the watcher's reload:
// the save reads it and keeps what each side changed.
TEST_F(StoreTest, AHandEditNotYetReloadedIsMergedByTheSave) {
    auto store = filled();
    const std::string hand_edit = "[" + record("a", "2025-03-07T09:00:00") + "," +
                                  record("c", "2025-03-07T08:00:00", R"(,"priority":"alta")") + "," +
                                  record("z", "2025-03-09T09:00:00") + "]"; // b deleted, c changed, z new
    spit(file_, hand_edit);
    // The save merges against the list last read. b was in that list and is missing from the file,
    // so it counts as deleted by hand. z was not in it, so it is new. The snooze of a is the
    // program's change and c's priority the user's, and both stay.
    store->snooze(*store->get("a"), 10, now_);
    EXPECT_EQ(ids_of(store->items), (std::vector<std::string>{"a", "c", "z"}));
    EXPECT_TRUE(store->get("a")->snooze_until);
    EXPECT_EQ(store->get("c")->priority, "alta");
    // A second store reads the file afresh, which shows that the merged list was written and not
    // just held in memory.
    ReminderStore again(file_, now_);
    EXPECT_EQ(ids_of(again.items), (std::vector<std::string>{"a", "c", "z"}));
    EXPECT_TRUE(again.get("a")->snooze_until);
    EXPECT_EQ(again.get("c")->priority, "alta");
    EXPECT_FALSE(store->changed_on_disk());
    EXPECT_TRUE(copies_named(tmp_.path(), "reminders.json.unseen-").empty()) << "nothing to keep aside";
    EXPECT_TRUE(unreadable_copies(tmp_.path()).empty());
}

TEST_F(StoreTest, AFileUnreadableAtStartThenWrittenByHandIsMergedBeforeASave) {
    fs::create_directories(file_ / "inside"); // unreadable at start: the store starts empty
    ReminderStore store(file_, now_);
    ASSERT_TRUE(store.items.empty());
    fs::remove_all(file_);
    spit(file_, "[" + record("u", "2025-03-09T09:00:00") + "]"); // readable again, never read by the store
    // The store has never read a list from this path, so u cannot be a record the program removed:
    // it is an addition and must be kept. Records from the file come first and the program's new
    // one follows.
    store.add(Reminder("nuevo", now_, now_));
    ASSERT_EQ(store.items.size(), 2u);
    EXPECT_EQ(store.items[0].id, "u");
    EXPECT_EQ(store.items[1].text, "nuevo");
    EXPECT_EQ(Json::parse(slurp(file_)).size(), 2u);
}

// What the ticks ask (the count and the next due) against the passes that define it, after
// every kind of change.
TEST_F(StoreTest, TheCountTheNextDueAndTheOrderFollowEveryChange) {
    auto store = filled();
    // The steps share one store and each starts from what the last one left, so their order
    // matters. They mix saves, direct edits of items and reloads, because cached answers have to
    // notice all three.
    struct Step {
        const char* what;
        std::function<void(ReminderStore&)> change;
    } steps[] = {
        {"loaded", [](ReminderStore&) {}},
        {"added, due first",
         [this](ReminderStore& s) { s.add(Reminder("pronto", at("2025-03-07T07:00:00"), now_)); }},
        {"the first completed", [this](ReminderStore& s) { s.complete(*s.get(s.next_due()->id), now_); }},
        {"snoozed past the others", [this](ReminderStore& s) { s.snooze(*s.get("c"), 60 * 24 * 3, now_); }},
        {"edited in place, then saved",
         [](ReminderStore& s) {
             s.get("b")->due = at("2025-03-01T00:00:00");
             s.save();
         }},
        {"removed", [](ReminderStore& s) { s.remove("b"); }},
        {"a tie, in file order",
         [](ReminderStore& s) {
             // With b removed, items[1] is c. Its snooze has to go first, since it would take
             // precedence over the due set on the next line and there would be no tie.
             s.items[1].snooze_until.reset();
             s.items[1].due = s.items[0].effective_due();
             s.save();
             ASSERT_EQ(s.next_due(), &s.items[0]);
         }},
        {"grown in memory, not saved yet",
         [this](ReminderStore& s) { s.items.push_back(Reminder("antes", at("2025-01-01T00:00:00"), now_)); }},
        {"reloaded after a hand edit",
         [this](ReminderStore& s) {
             spit(file_, "[" + record("x", "2025-03-07T10:00:00") + "," + record("y", "2025-03-07T09:00:00") +
                             "," + record("z", "2025-03-07T09:00:00") + "," +
                             record("w", "2025-03-07T08:00:00", R"(,"done_at":"2025-03-07T08:05:00")") + "]");
             ASSERT_TRUE(s.load(now_));
         }},
        {"everything done",
         [this](ReminderStore& s) {
             for (Reminder& r : s.items)
                 r.done_at = now_;
             s.save();
         }},
        {"emptied by hand",
         [this](ReminderStore& s) {
             spit(file_, "[]");
             ASSERT_TRUE(s.load(now_));
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(*store);
        const auto pending = store->pending();
        EXPECT_EQ(store->pending_count(), pending.size());
        // The expected order is worked out the plain way: indices 0 to n-1, sorted by effective
        // due with a stable sort so that ties keep file order. It spans the whole list, done
        // records included.
        std::vector<std::size_t> order(store->items.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return store->items[a].effective_due() < store->items[b].effective_due();
        });
        EXPECT_EQ(store->due_order(), order);
        if (pending.empty()) {
            EXPECT_EQ(store->next_due(), nullptr);
        } else {
            ASSERT_NE(store->next_due(), nullptr);
            // Compared by id because pending is a separate copy of the records, while next_due
            // points at the record itself.
            EXPECT_EQ(store->next_due()->id, pending.front().id);
            EXPECT_GE(store->next_due(), store->items.data());
        }
    }
}

// Guards the cost and not just the answers: the store counts the records it visits, and repeated
// questions must leave that count alone. Dues run from one minute to 2000 minutes after now, so
// items[0] is the next one.
TEST_F(StoreTest, AskingTheCountTheNextDueOrARecordVisitsNoRecord) {
    Json list = Json::array();
    for (int i = 0; i < 2000; ++i)
        list.push_back(Reminder("r" + std::to_string(i), now_ + std::chrono::minutes{i + 1}, now_).to_dict());
    write_json_atomic(file_, list);
    ReminderStore store(file_, now_);
    const std::string some_id = store.items[1234].id;
    // These two calls make the store build what it keeps for counting and for finding by id. The
    // count of visits is taken after them, so the loop measures only repeated questions.
    store.pending_count();
    store.get(some_id);
    const auto visited = store.counters().records_visited;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(store.pending_count(), 2000u);
        EXPECT_EQ(store.next_due(), &store.items[0]);
        EXPECT_EQ(store.get(some_id), &store.items[1234]);
        EXPECT_EQ(store.get("nobody"), nullptr);
    }
    EXPECT_EQ(store.counters().records_visited, visited);

    // A change costs a pass to make the index and one for the counts, once.
    store.snooze(store.items[0], 5, now_);
    for (int i = 0; i < 100; ++i) {
        store.get(some_id);
        store.next_due();
    }
    // The allowance of 4000 visits covers the snooze, its save and the 200 questions together. A
    // pass made again for each question would go far beyond it.
    EXPECT_EQ(store.counters().records_visited, visited + 2 * 2000);
}

// items is public and may change without a save, so get cannot rely on positions it remembered.
// The new record must be found at once, and erasing a moves b from index 1 to index 0.
TEST_F(StoreTest, GetFindsWhatTheListHoldsEvenBeforeASave) {
    auto store = filled();
    EXPECT_EQ(store->get("b"), &store->items[1]);
    store->items.push_back(Reminder("nuevo", now_, now_));
    const std::string id = store->items.back().id;
    EXPECT_EQ(store->get(id), &store->items.back());
    store->items.erase(store->items.begin());
    EXPECT_EQ(store->get("a"), nullptr);
    EXPECT_EQ(store->get("b"), &store->items[0]);
}

TEST_F(StoreTest, ListenersHearEveryChangeOnceWithTheStoreShowingIt) {
    auto store = filled();
    std::vector<std::string> heard;
    // Each entry records the size of the list as seen from inside the call, so a listener called
    // before the change was in place would note the wrong number.
    const auto first = store->listen(
        [&] { heard.push_back(std::to_string(store->items.size()) + (store->unsaved() ? " unsaved" : "")); });
    int second_calls = 0;
    store->listen([&] {
        ++second_calls;
        throw std::runtime_error("a listener's own failure");
    });
    const auto revision = store->revision();

    store->add(Reminder("nuevo", now_, now_));
    // A direct edit tells nobody by itself. Listeners hear of it through the save that follows.
    store->items[0].text = "cambiado";
    store->save();
    EXPECT_NO_THROW(store->remove("a")) << "what a listener throws is not the save's failure";
    spit(file_, "{}");
    EXPECT_FALSE(store->load(now_)) << "a load that fails changes nothing";
    spit(file_, "[" + record("z", "2025-03-09T09:00:00") + "]");
    EXPECT_TRUE(store->load(now_));
#ifndef _WIN32 // file-size limits
    {
        WritesRefused refused;
        EXPECT_ANY_THROW(store->add(Reminder("sin sitio", now_, now_)));
    }
#endif
    store->unlisten(first);
    store->save();

    // The entries are 4 after the add, 4 after the save of the edited text, 3 after the removal
    // and 1 after the reload. The failed load adds none. Where writes are refused, the add that
    // fails is still heard, as "2 unsaved".
    std::vector<std::string> expected = {"4", "4", "3", "1"};
#ifndef _WIN32
    expected.push_back("2 unsaved");
#endif
    EXPECT_EQ(heard, expected);
    // The one extra call is the save made after the first listener left. The revision moves by the
    // same amount, so it counts changes whether or not a listener is there.
    EXPECT_EQ(second_calls, int(expected.size()) + 1);
    EXPECT_EQ(store->revision(), revision + expected.size() + 1);
}

TEST_F(StoreTest, AListenerMayStopListeningWhileCalled) {
    ReminderStore store(file_, now_);
    int calls = 0;
    // Declared ahead of the lambda, which captures it by reference. listen returns the id before
    // the first save calls the lambda, so the right value is in place by then.
    ReminderStore::ListenerId id = 0;
    id = store.listen([&] {
        ++calls;
        store.unlisten(id);
    });
    int other = 0;
    store.listen([&] { ++other; });
    store.save();
    store.save();
    EXPECT_EQ(calls, 1);
    // Removing one listener in the middle of a round must not make the store skip the next one or
    // call it twice.
    EXPECT_EQ(other, 2);
}

// Construction and reading are separated so that the caller gets the result of the first load,
// which the loading constructor cannot return. The failed load counts as a file read too, hence
// two at the end.
TEST_F(StoreTest, AStoreMadeNotLoadedReadsNothingUntilItsLoad) {
    spit(file_, "{}");
    ReminderStore store(file_, ReminderStore::NotLoaded{});
    EXPECT_EQ(store.counters().file_reads, 0u);
    EXPECT_TRUE(store.items.empty());
    EXPECT_FALSE(store.load(now_)) << "the caller learns what the file holds";
    spit(file_, "[" + record("a", "2025-03-09T09:00:00") + "]");
    EXPECT_TRUE(store.load(now_));
    EXPECT_EQ(store.items.size(), 1u);
    EXPECT_EQ(store.counters().file_reads, 2u);
}

// A file modified long enough ago that its stamp can be trusted.
void settle(const fs::path& p) {
    // Moves the time back relative to the file's own, so calling it again moves it a further hour.
    // The case "its time set back" relies on that to change the stamp while the text stays the
    // same.
    fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1));
}

// maybe_changed_on_disk is the cheap question, answered from the file's stamp, and changed_on_disk
// is the one that reads and compares. The stamp of a file modified moments ago does not settle the
// matter, so the cheap question keeps answering yes until a read finds the file with an older
// time.
TEST_F(StoreTest, TheStampTellsWithoutReadingWhenThereIsNothingToCompare) {
    auto store = filled();
    EXPECT_TRUE(store->maybe_changed_on_disk()) << "loaded while still settling: the next notice reads";
    settle(file_);
    EXPECT_FALSE(store->changed_on_disk());
    EXPECT_FALSE(store->maybe_changed_on_disk()) << "found as known: nothing to read until it moves";

    store->add(Reminder("nuevo", now_, now_));
    const auto reads = store->counters().file_reads;
    // The file is as fresh as one can be, yet the answer is no: the store knows the stamp of what
    // it wrote itself and needs no waiting period for it.
    EXPECT_FALSE(store->maybe_changed_on_disk()) << "the store's own write";
    EXPECT_EQ(store->counters().file_reads, reads);

    const std::string hand = "[" + record("h", "2025-03-09T09:00:00") + "]";
    struct Case {
        const char* what;
        std::function<void()> change;
        // The answer expected from changed_on_disk. It is false for the removal too, since a
        // missing file is no change.
        bool text_changed;
        bool settling; // written just now
    } cases[] = {
        {"replaced by the same text", [this] { write_text_atomic(file_, slurp(file_)); }, false, true},
        {"its time set back", [this] { settle(file_); }, false, false},
        {"written in place", [&] { spit(file_, hand); }, true, true},
        {"removed", [this] { fs::remove(file_); }, false, false},
        {"made again with the same text", [&] { spit(file_, hand); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_TRUE(store->maybe_changed_on_disk());
        // This call also records the stamp it found, and that is why the cheap question can answer
        // no at the end of the round.
        EXPECT_EQ(store->changed_on_disk(), c.text_changed);
        if (c.text_changed) {
            // Without the load the store would keep the old digest, and the later checks in this
            // round would still report changed text.
            ASSERT_TRUE(store->load(now_));
        }
        if (c.settling) {
            EXPECT_TRUE(store->maybe_changed_on_disk()) << "read while still settling";
            settle(file_);
            EXPECT_FALSE(store->changed_on_disk());
        }
        EXPECT_FALSE(store->maybe_changed_on_disk());
    }
}

#ifndef _WIN32 // file-size limits
// A change that could not be written yet is the user's all the same: a reload of a hand
// edit keeps it, still to be written, and the next save writes both.
TEST_F(StoreTest, ALoadKeepsChangesThatCouldNotBeWrittenYet) {
    auto store = filled();
    {
        // Writes fail for as long as this object lives. The block ends its life before the hand
        // edit below, which has to reach the disk.
        WritesRefused refused;
        EXPECT_ANY_THROW(store->add(Reminder("apuntado", now_, now_)));
        EXPECT_ANY_THROW(store->remove("a"));
    }
    ASSERT_TRUE(store->unsaved());
    spit(file_, "[" + record("a", "2025-03-07T09:00:00") + "," + record("b", "2025-03-08T09:00:00") + "," +
                    record("z", "2025-03-09T09:00:00") + "]"); // c deleted, z new, by hand
    ASSERT_TRUE(store->load(now_));
    EXPECT_TRUE(store->unsaved());
    ASSERT_EQ(store->items.size(), 3u);
    // Merged against the a, b, c last read: the program removed a and added "apuntado", the user
    // removed c and added z. That leaves b, z and "apuntado", and a stays away although the file
    // still lists it.
    EXPECT_EQ(store->items[0].id, "b");
    EXPECT_EQ(store->items[1].id, "z");
    EXPECT_EQ(store->items[2].text, "apuntado");
    store->save();
    EXPECT_FALSE(store->unsaved());
    EXPECT_EQ(ids_of(ReminderStore(file_, now_).items), ids_of(store->items));

    // A load of a file that already holds the change clears it.
    {
        WritesRefused refused;
        EXPECT_ANY_THROW(store->remove("z"));
    }
    spit(file_, "[" + record("b", "2025-03-08T09:00:00") + "]");
    // z is gone from both sides, so the merged list equals the file and nothing is left to write.
    // The unsaved mark has to go without a save.
    ASSERT_TRUE(store->load(now_));
    EXPECT_EQ(ids_of(store->items), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(store->unsaved());
}
#endif

// ---- other writers: a hand edit landing between the store's read and its replace, a second
// store on the same file, another holder of the lock.

std::vector<std::string> texts_of(const Json& list) {
    // The tests compare texts where records have no id written in the test, such as those made by
    // the program. A record without a text shows up as an empty string instead of vanishing from
    // the list.
    std::vector<std::string> out;
    for (const Json& r : list)
        out.push_back(r.value("text", ""));
    return out;
}

// Answers false for a file that is missing, cannot be read or holds no array, so it can be tried
// on any copy a save put aside. Elements that are not objects are passed over.
bool holds_text(const fs::path& file, const std::string& text) {
    auto r = read_json_file(file);
    if (r.status != ReadStatus::Ok || !r.value.is_array())
        return false;
    for (const Json& e : r.value)
        if (e.is_object() && e.value("text", "") == text)
            return true;
    return false;
}

// Temporary files of the store's own writes, recognised by the store's own naming rule. An empty
// result after a save means that it cleaned up behind itself.
std::vector<fs::path> temporaries(const fs::path& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
        if (is_temporary_name(e.path().filename().string(), "reminders.json"))
            out.push_back(e.path());
    return out;
}

// What a hand editor does to the file: the whole new text written in place, or written to a
// file of its own and renamed over.
void edit_in_place(const fs::path& file, const std::string& text) {
    spit(file, text);
}
// The new text goes to a sibling file first, reminders.json.editor. Being in the same folder, it
// can be renamed over the target in one step, so a reader finds either the old text or the whole
// new one.
void edit_by_rename(const fs::path& file, const std::string& text) {
    fs::path mine = file;
    mine += ".editor";
    spit(mine, text);
    fs::rename(mine, file);
}

TEST_F(StoreTest, AHandEditLandingJustBeforeTheReplaceIsMerged) {
    const struct {
        const char* how;
        void (*edit)(const fs::path&, const std::string&);
    } ways[] = {{"in place", edit_in_place}, {"by rename", edit_by_rename}};
    for (const auto& way : ways) {
        // Clears what the previous way left behind, so both ways start from the same three
        // records.
        fs::remove_all(file_);
        auto store = filled();
        bool edited = false;
        store->set_before_replace([&] {
            // A save that finds the file changed tries again and runs the hook again. The exchange
            // returns the old flag and sets it, so the edit happens just the first time and the
            // second try can succeed.
            if (std::exchange(edited, true))
                return;
            // The user's save, after the store read the file and before its replace.
            way.edit(file_, "[" + record("a", "2025-03-07T09:00:00") + "," +
                                record("b", "2025-03-08T09:00:00") + "," +
                                record("c", "2025-03-07T08:00:00") + "," +
                                R"({"text": "a mano", "due": "2025-03-09T09:00:00"}])");
        });
        store->add(Reminder("del programa", now_, now_));
        EXPECT_TRUE(edited);
        const Json written = Json::parse(slurp(file_));
        EXPECT_EQ(texts_of(written),
                  (std::vector<std::string>{"t a", "t b", "t c", "a mano", "del programa"}))
            << way.how;
        EXPECT_EQ(store->items.size(), 5u) << way.how << ": what the store holds is what it wrote";
        EXPECT_FALSE(store->changed_on_disk()) << way.how;
        EXPECT_FALSE(store->unsaved()) << way.how;
        EXPECT_TRUE(temporaries(tmp_.path()).empty()) << way.how;
        EXPECT_TRUE(copies_named(tmp_.path(), "reminders.json.unseen-").empty()) << way.how;
    }
}

#ifndef _WIN32
// A program writing the file in place is half-way when the store replaces it: the rest goes
// into the file the replace took out, and the store waits for it.
TEST_F(StoreTest, AnEditHalfWrittenWhenTheReplaceLandsIsWaitedForAndMerged) {
    auto store = filled();
    const std::string edit =
        "[" + record("a", "2025-03-07T09:00:00") + "," + record("z", "2025-03-09T09:00:00") + "]";
    // Doubles as the flag for the hook: once the thread has been started it is joinable, and later
    // calls return without editing again.
    std::thread rest;
    store->set_before_replace([&] {
        if (rest.joinable())
            return;
        // Truncates and writes the very file the store is about to replace. The open descriptor
        // stays tied to that file after another takes its name, so the remaining bytes land in the
        // one taken out.
        const int fd = ::open(file_.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        // Twenty bytes end inside the first record, right after the t that begins its text, so at
        // this moment the file is not valid JSON.
        ASSERT_EQ(::write(fd, edit.data(), 20), 20);
        // The descriptor is copied because it is a local of the hook, which returns before the
        // thread ends. The text is captured by reference and lives until after the join.
        rest = std::thread([fd, &edit] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            (void)!::write(fd, edit.data() + 20, edit.size() - 20);
            ::close(fd);
        });
    });
    store->add(Reminder("del programa", now_, now_));
    rest.join();
    // What the edit lacks of the file the store read (b, c) counts as not seen, not as deleted.
    EXPECT_EQ(texts_of(Json::parse(slurp(file_))),
              (std::vector<std::string>{"t a", "t z", "t b", "t c", "del programa"}));
    EXPECT_TRUE(temporaries(tmp_.path()).empty());
}

// An edit landing in the very moment of the store's write was made from an earlier read: what
// it lacks is kept, since its writer most likely never saw it (a deletion made in that instant
// can be made again; nothing is lost). Its changes and additions are merged; a deletion in a
// file that had time to be read is one.
TEST_F(StoreTest, WhatAnEditLandingJustBeforeTheReplaceLacksIsKeptAsUnseen) {
    // b and c are missing from both edits in this test. The first lands between the store's read
    // and its replace, so they are kept. The second is on disk before the save begins, so the same
    // absence counts as a deletion.
    auto store = filled();
    bool edited = false;
    store->set_before_replace([&] {
        if (!std::exchange(edited, true))
            edit_by_rename(file_, "[" + record("a", "2025-03-07T09:00:00", R"(,"priority":"alta")") + "," +
                                      record("z", "2025-03-09T09:00:00") + "]");
    });
    store->add(Reminder("del programa", now_, now_));
    const Json written = Json::parse(slurp(file_));
    EXPECT_EQ(texts_of(written), (std::vector<std::string>{"t a", "t z", "t b", "t c", "del programa"}));
    EXPECT_EQ(written[0]["priority"], "alta");
    // Takes the hook away so that the next edit is an ordinary one, finished before the save
    // starts.
    store->set_before_replace(nullptr);
    edit_by_rename(file_, "[" + record("a", "2025-03-07T09:00:00") + "]");
    store->add(Reminder("otro", now_, now_));
    EXPECT_EQ(texts_of(Json::parse(slurp(file_))), (std::vector<std::string>{"t a", "otro"}));
}
#endif

TEST_F(StoreTest, AnEditThatIsNoListLandingJustBeforeTheReplaceIsKeptBeside) {
    auto store = filled();
    store->set_before_replace([&] {
        // A marker file in the temporary folder serves as the flag here. Its name matches neither
        // the prefix of the copies nor that of the store's files, so the counts below are not
        // affected.
        if (!fs::exists(tmp_.path() / "edited")) {
            spit(tmp_.path() / "edited", "");
            edit_by_rename(file_, "esto no es JSON");
        }
    });
    store->add(Reminder("del programa", now_, now_));
    // Text that is no list offers nothing to merge, so the store writes its own list and the
    // foreign text survives only as the copy checked next.
    EXPECT_EQ(texts_of(Json::parse(slurp(file_))),
              (std::vector<std::string>{"t a", "t b", "t c", "del programa"}));
    auto copies = unreadable_copies(tmp_.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(slurp(copies[0]), "esto no es JSON");
    EXPECT_TRUE(temporaries(tmp_.path()).empty());
}

TEST_F(StoreTest, AFileMadeJustBeforeTheFirstSaveIsMerged) {
    ReminderStore store(file_, now_);
    bool edited = false;
    // The hook runs even when there was no file at the start of the save, so a file that appears
    // in that gap is merged and not overwritten.
    store.set_before_replace([&] {
        if (!std::exchange(edited, true))
            edit_by_rename(file_, "[" + record("h", "2025-03-09T09:00:00") + "]");
    });
    store.add(Reminder("del programa", now_, now_));
    EXPECT_EQ(texts_of(Json::parse(slurp(file_))), (std::vector<std::string>{"t h", "del programa"}));
}

// Replaced in two steps by another writer (as ReplaceFileW does, or an editor that deletes
// before it writes): the store waits for the file to come back instead of filling the gap
// with its own list.
TEST_F(StoreTest, AFileGoneForAMomentIsWaitedForAndMerged) {
    auto store = filled();
    fs::path next = file_;
    next += ".next";
    // Written in full before the original goes, so the rename in the thread brings back a complete
    // file in one step.
    spit(next, "[" + record("a", "2025-03-07T09:00:00") + "," + record("z", "2025-03-09T09:00:00") + "]");
    fs::remove(file_);
    std::thread back([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        fs::rename(next, file_);
    });
    store->add(Reminder("del programa", now_, now_));
    back.join();
    // b and c are gone this time: the file had come back before the store read it, so what it
    // lacks counts as deleted. Had the store filled the gap with its own list, they would be here
    // and z would not.
    EXPECT_EQ(texts_of(Json::parse(slurp(file_))), (std::vector<std::string>{"t a", "t z", "del programa"}));
    EXPECT_FALSE(fs::exists(next));

    // Gone for good: the save writes the list again.
    fs::remove(file_);
    // The wait for a missing file has an end. After it, the save goes ahead with the records in
    // memory.
    store->remove("z");
    EXPECT_EQ(texts_of(Json::parse(slurp(file_))), (std::vector<std::string>{"t a", "del programa"}));
}

// An editor that writes again before every replace: the save gives up after a bound, and
// every one of its edits is in the file or kept beside it; the next save writes them all.
TEST_F(StoreTest, AnEditorThatNeverStopsBoundsTheSaveAndLosesNothing) {
    auto store = filled();
    int edits = 0;
    store->set_before_replace([&] {
        // Each call starts from what is on disk at that moment and adds one more record, h0, h1
        // and so on, so every attempt of the save meets a file that has changed again.
        Json list = Json::parse(slurp(file_));
        list.push_back(Json::parse(record(("h" + std::to_string(edits)).c_str(), "2025-03-09T09:00:00")));
        ++edits;
        edit_by_rename(file_, list.dump());
    });
    EXPECT_THROW(store->add(Reminder("del programa", now_, now_)), FileProblem);
    EXPECT_TRUE(store->unsaved());
    // More than two calls of the hook show that the save tried again several times before giving
    // up.
    ASSERT_GT(edits, 2);
    for (int i = 0; i < edits; ++i) {
        const std::string text = "t h" + std::to_string(i);
        bool kept = holds_text(file_, text);
        for (const fs::path& copy : copies_named(tmp_.path(), "reminders.json.unseen-"))
            kept = kept || holds_text(copy, text);
        EXPECT_TRUE(kept) << text;
    }
    EXPECT_TRUE(temporaries(tmp_.path()).empty());
    store->set_before_replace(nullptr);
    // With the editor quiet, one save has to bring together the edits and the program's own record
    // that stayed in memory.
    store->save();
    for (int i = 0; i < edits; ++i)
        EXPECT_TRUE(holds_text(file_, "t h" + std::to_string(i))) << i;
    EXPECT_TRUE(holds_text(file_, "del programa"));
}

// Two stores of one file, as two processes: the one that read earlier merges, and a
// load-change-save under the lock starts from the other's write.
TEST_F(StoreTest, AStoreThatReadEarlierMergesInsteadOfOverwriting) {
    auto first = filled();
    ReminderStore second(file_, now_);
    first->add(Reminder("del primero", now_, now_));
    first->remove("b");
    // The second store still holds a, b and c from its earlier read. Its save sees that b has gone
    // and "del primero" has come, takes both over and adds its own record at the end.
    second.add(Reminder("del segundo", now_, now_));
    EXPECT_EQ(texts_of(Json::parse(slurp(file_))),
              (std::vector<std::string>{"t a", "t c", "del primero", "del segundo"}));
    // update reloads before it runs the callback, so items[0] and get are evaluated inside it. A
    // reference taken earlier would point into the list from before the reload.
    second.update(now_, [&] { second.remove(second.items[0].id); });
    first->update(now_, [&] { first->complete(*first->get("c"), now_); });
    ReminderStore again(file_, now_);
    ASSERT_EQ(texts_of(Json::parse(slurp(file_))),
              (std::vector<std::string>{"t c", "del primero", "del segundo"}));
    EXPECT_TRUE(again.get("c")->is_done());
}

TEST_F(StoreTest, WhileAnotherHoldsTheLockASaveWaitsThenFailsAndKeepsTheChange) {
    auto store = filled();
    ReminderStore other(file_, now_);
    const std::string before = slurp(file_);
    {
        // Holds the lock until the end of this block. The save that succeeds comes after it.
        auto held = other.hold();
        EXPECT_TRUE(fs::exists(other.lock_path()));
        // A short wait, so that the refused save fails quickly.
        store->set_lock_wait(std::chrono::milliseconds(50));
        EXPECT_THROW(store->add(Reminder("espera", now_, now_)), LockBusy);
        EXPECT_TRUE(store->unsaved());
        EXPECT_EQ(slurp(file_), before);
        other.add(Reminder("del otro", now_, now_)); // its own saves take no second lock
    }
    // The change kept from the failed save is still in memory. It is now merged after the record
    // the other store wrote meanwhile.
    store->save();
    EXPECT_FALSE(store->unsaved());
    EXPECT_EQ(texts_of(Json::parse(slurp(file_))),
              (std::vector<std::string>{"t a", "t b", "t c", "del otro", "espera"}));
}

} // namespace
} // namespace wobblet
