// The command line's commands: run by the pet on its own store (what a request over the
// channel does) and by the command line on reminders.json without a pet; and the channel
// itself, which refuses what is not a whole request.
#include "app/cli/cli.h"

#include <thread>

#include <QDir>
#include <QTableView>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include "app/channel/local_server.h"
#include "app/channel/single_instance.h"
#include "app/controller/controller_fixture.h"
#include "platform/user_session.h"
#ifndef _WIN32 // capabilities and file-size limits are POSIX's
#include "support/permissions_enforced.h"
#include "support/writes_refused.h"
#endif
#include "ui/reminders_panel.h"

namespace wobblet {
namespace {

using test::Controller;
using Args = std::vector<std::string>;

// A reply that does not decode is reported with its raw bytes and then replaced by one with status
// -1, so the caller's own status check fails too, instead of std::get throwing on the wrong
// alternative.
Reply replied(const std::string& bytes) {
    auto reply = read_reply(bytes);
    EXPECT_TRUE(std::holds_alternative<Reply>(reply)) << bytes;
    return std::holds_alternative<Reply>(reply) ? std::get<Reply>(reply) : Reply{-1, {}, {}};
}

// A record without what each store makes its own (id, creation time).
Json comparable(const Reminder& r) {
    // Everything but the two erased keys is still compared, so two runs only match if both worked
    // from the same clock.
    Json d = r.to_dict();
    d.erase("id");
    d.erase("created_at");
    return d;
}

// Seen from 10:00 on 15/12/2026, r1 is 2 minutes late, r3 is 30 minutes late and r2 is still 8
// hours away. r3 is the earliest due although it stands last in the file, which the tests on order
// and on the first nag depend on.
constexpr const char* DUE_AT_TEN = R"([{"id": "r1", "text": "Regar", "due": "2026-12-15T09:58:00"},
                                      {"id": "r2", "text": "Luego", "due": "2026-12-15T18:00:00"},
                                      {"id": "r3", "text": "Cada dia", "due": "2026-12-15T09:30:00",
                                       "repeat": {"kind": "daily", "every": 1}}])";

using CommandLine = Controller;

// The bubble's result, outcome[0], is the expected value for the command's, outcome[1]. No amount
// of experience or food is written down here, so the reward rules can change without touching this
// test, as long as both ways still go through the same ones.
TEST_F(CommandLine, DoneOnADueReminderRewardsExactlyAsTheBubblesHecho) {
    struct Case {
        const char* what;
        const char* id;
        // Added to the reminder's own due time to set the clock: r1 at 09:58 gives 10:00 and
        // 10:28, r3 at 09:30 gives 09:31. In the two r1 cases r3 is overdue as well, so r1 is
        // completed while r3 is the one that fired; at 09:31 r3 alone is due.
        double minutes_late; // after its due
    } cases[] = {
        {"punctual", "r1", 2},
        {"late", "r1", 30},
        {"repeating", "r3", 1},
    };
    for (const auto& c : cases) {
        // The same start twice, each from a fresh folder and the same draws: once answered
        // with the bubble's "Hecho", once with `wobblet done`.
        struct Outcome {
            // The food is flattened to one entry per piece, so comparing two vectors checks both
            // the kinds and how many of each.
            int exp, level;
            std::vector<std::string> foods;
            QStringList texts;
            Json record;
            bool nagging;
        } outcome[2];
        for (int way = 0; way < 2; ++way) {
            // The previous pet has to be gone before its folder is emptied, so that it cannot
            // write anything into the next run's start.
            app_.reset();
            for (auto& e : fs::directory_iterator(dir_.path()))
                fs::remove_all(e.path());
            // Seeded again before the pet starts, not just before the reward, so that draws made
            // while starting are the same in both runs too.
            rng_ = SystemRandom{42};
            // The previous run left the clock at its own reminder's time, so it goes back to 10:00
            // before the next pet starts.
            now_ = make_datetime(2026, 12, 15, 10, 0, 0);
            SlimeApp& app = start_with(DUE_AT_TEN);
            // This pointer is used for the due time alone, before anything acts on the store. The
            // record is fetched again by its id once the reminder is done.
            const Reminder* r = app.store->get(c.id);
            now_ = add_seconds(r->effective_due(), c.minutes_late * 60);
            app.tick_reminders(); // fires the earliest due one; r3 before r1
            if (way == 0) {
                app.on_reminder_action(QStringLiteral("done"), c.id);
            } else {
                // run_request gives back the encoded bytes that would travel over the channel, so
                // the reply is decoded here just as the command line would decode it.
                const Reply reply = replied(app.run_request({"done", c.id}));
                EXPECT_EQ(reply.status, EXIT_OK) << c.what << reply.err;
                EXPECT_NE(reply.out.find("Hecho"), std::string::npos) << reply.out;
            }
            for (const auto& [id, n] : app.state.inventory)
                for (int i = 0; i < n; ++i)
                    outcome[way].foods.push_back(id);
            outcome[way].exp = app.state.exp;
            outcome[way].level = app.state.level;
            outcome[way].texts = all_texts();
            outcome[way].record = comparable(*app.store->get(c.id));
            outcome[way].nagging = bool(app.nag_session);
        }
        // Without this and the check on food below, two runs that both rewarded nothing would
        // count as equal.
        EXPECT_GT(outcome[0].exp, 0) << c.what;
        EXPECT_EQ(outcome[1].exp, outcome[0].exp) << c.what;
        EXPECT_EQ(outcome[1].level, outcome[0].level) << c.what;
        EXPECT_FALSE(outcome[0].foods.empty()) << c.what;
        EXPECT_EQ(outcome[1].foods, outcome[0].foods) << c.what;
        // The bubble's way is not checked for this text; what matters is that the command makes
        // the pet say its thanks, and exactly once.
        EXPECT_TRUE(outcome[1].texts.filter(QStringLiteral("¡Gracias! Conseguí")).size() == 1) << c.what;
        EXPECT_EQ(outcome[1].record, outcome[0].record) << c.what;
        EXPECT_EQ(outcome[1].nagging, outcome[0].nagging) << c.what;
    }
}

// r2 is due at 18:00 and the clock stands at 10:00, so it is finished 8 hours early, while the
// tick has already made the pet nag about an overdue one.
TEST_F(CommandLine, DoneAheadOfTimeCompletesWithoutARewardAndLeavesTheNagOfAnother) {
    SlimeApp& app = start_with(DUE_AT_TEN);
    app.tick_reminders();
    ASSERT_TRUE(app.nag_session);
    // Kept as a copy, because the request below could replace or end the session this id is read
    // from.
    const std::string nagged = app.nag_session->reminder_id;
    const QString shown = app.bubbles->active_key();
    const Reply reply = replied(app.run_request({"done", "r2"}));
    EXPECT_EQ(reply.status, EXIT_OK) << reply.err;
    EXPECT_TRUE(app.store->get("r2")->is_done());
    EXPECT_EQ(app.state.exp, 0);
    EXPECT_EQ(app.state.food_count(), 0);
    ASSERT_TRUE(app.nag_session) << "the nag of the reminder being shown goes on";
    EXPECT_EQ(app.nag_session->reminder_id, nagged);
    EXPECT_EQ(app.bubbles->active_key(), shown);
    // On disk at once.
    ReminderStore file(dir_.path() / "reminders.json", now_);
    // A second store reads the same file while the pet is still running. Nothing called save() in
    // between, so the command itself must have written the change before it replied.
    ASSERT_TRUE(file.get("r2"));
    EXPECT_TRUE(file.get("r2")->is_done());
}

TEST_F(CommandLine, ThePetsChangesReachItsPanelHudAndNag) {
    SlimeApp& app = start_with(DUE_AT_TEN);
    app.open_reminders();
    ASSERT_TRUE(app.panel());
    // The baseline for the whole test: the add must make it rows + 1, the snooze leaves the record
    // in the store, and the rm must bring it back to rows.
    const int rows = app.panel()->model->rowCount();
    app.tick_reminders();
    ASSERT_TRUE(app.nag_session);
    const std::string nagged = app.nag_session->reminder_id;

    Reply reply = replied(app.run_request({"add", "--at", "2026-12-15 12:00", "Comprar pan"}));
    ASSERT_EQ(reply.status, EXIT_OK) << reply.err;
    EXPECT_NE(reply.out.find("Comprar pan"), std::string::npos) << reply.out;
    EXPECT_EQ(app.panel()->model->rowCount(), rows + 1);
    // The three reminders of the starting file plus the new one; none has been completed, and
    // being overdue does not take a reminder off the pending list.
    EXPECT_EQ(app.store->pending().size(), 4u);

    reply = replied(app.run_request({"snooze", nagged, "25"}));
    ASSERT_EQ(reply.status, EXIT_OK) << reply.err;
    // The snooze counts from now and not from the due time: r3, due at 09:30 and snoozed for 25
    // minutes at 10:00, comes back at 10:25 and not at 09:55.
    EXPECT_EQ(app.store->get(nagged)->snooze_until, now_ + std::chrono::minutes(25));
    // Either there is no nag left or it belongs to another reminder. Both are accepted because r1
    // is overdue as well and may take the turn.
    EXPECT_FALSE(app.nag_session && app.nag_session->reminder_id == nagged);
    EXPECT_NE(app.bubbles->active_key(), QString::fromStdString(nagged));

    reply = replied(app.run_request({"rm", "r2"}));
    ASSERT_EQ(reply.status, EXIT_OK) << reply.err;
    EXPECT_FALSE(app.store->get("r2"));
    EXPECT_EQ(app.panel()->model->rowCount(), rows);

    // Wrong uses and unknown ids change nothing.
    const std::string before = ::slurp(dir_.path() / "reminders.json");
    // EXIT_USAGE is for a command that is wrongly put: a missing id, 0 minutes, an unknown order,
    // two kinds of repeat at once, or a date such as 31 February. EXIT_FAILED is for a well formed
    // one that cannot be carried out. The last case fits more than one id and is refused rather
    // than settled by picking one.
    const struct {
        Args args;
        int status;
    } refused[] = {
        {{"rm"}, EXIT_USAGE},
        {{"rm", "zz"}, EXIT_FAILED},
        {{"snooze", "r1", "0"}, EXIT_USAGE},
        {{"borrar-todo"}, EXIT_USAGE},
        {{"add", "--cada-dias", "2", "--dias", "lun", "x"}, EXIT_USAGE},
        {{"add", "el 31/02 pagar"}, EXIT_USAGE},
        {{"done", "r"}, EXIT_FAILED}, // r1 and r3
    };
    for (const auto& c : refused) {
        reply = replied(app.run_request(c.args));
        EXPECT_EQ(reply.status, c.status) << c.args.front() << reply.err;
        EXPECT_FALSE(reply.err.empty());
    }
    // The bytes are compared, not the records, so even rewriting the same reminders in another
    // form would show.
    EXPECT_EQ(::slurp(dir_.path() / "reminders.json"), before);
}

TEST_F(CommandLine, ThePetAndTheFileWithoutItMakeTheSameRecords) {
    // The last three commands name r1, r2 and r3 because those ids come from the starting file and
    // are the same on both sides. The ids of added reminders are each store's own and could not be
    // used in a shared list.
    const std::vector<Args> sequence = {
        {"add", "--at", "2026-12-16 08:00", "--dias", "lun,jue", "Gimnasio"},
        {"add", "--at", "11:00", "--cada-minutos", "45", "Beber agua"},
        {"add", "--cada-dias", "3", "Regar"},
        {"add", "mañana a las 9 llamar a Ana"},
        {"add", "--cada-mes", "--dia", "31", "--at", "2027-01-31 09:00", "Nómina"},
        {"add", "--cada-año", "--hasta", "2030-12-31", "Seguro"},
        {"add", "el último viernes de cada mes cerrar la caja"},
        {"snooze", "r2", "15"},
        {"done", "r1"},
        {"rm", "r3"},
    };
    SlimeApp& app = start_with(DUE_AT_TEN);
    TempDir other;
    test::spit(other.path() / "reminders.json", DUE_AT_TEN);
    ReminderStore file(other.path() / "reminders.json", now_);
    // The clock is passed as a function that reads the fixture's now_, so both sides see the same
    // time. Defaults worked out from the current time, as for a reminder without --at, then come
    // out equal.
    FileActions direct(file, [this] { return now_; });
    for (const Args& args : sequence) {
        const Reply by_pet = replied(app.run_request(args));
        // Without a pet the Reply comes straight back from run_command; there are no bytes to
        // decode as there are on the pet's side.
        const Reply by_file = run_command(args, direct);
        EXPECT_EQ(by_pet.status, EXIT_OK) << args.back() << by_pet.err;
        EXPECT_EQ(by_file.status, EXIT_OK) << args.back() << by_file.err;
    }
    // Both files are opened afresh, so the comparison is between what was written to disk and not
    // between what the two stores hold in memory.
    ReminderStore a(dir_.path() / "reminders.json", now_);
    ReminderStore b(other.path() / "reminders.json", now_);
    // This has to stop the test, since the loop below indexes b by a's size. It also expects both
    // to keep their records in the same order: 3 to start with, 7 added and 1 removed leave 9.
    ASSERT_EQ(a.items.size(), b.items.size());
    for (std::size_t i = 0; i < a.items.size(); ++i)
        EXPECT_EQ(comparable(a.items[i]), comparable(b.items[i])) << i;
}

// Tuesday 15/12/2026 10:00; 19/12/2026 is a Saturday. A weekly reminder made on a day it does
// not name starts on the first one it names.
TEST_F(CommandLine, AWeeklyReminderMadeOnADayItDoesNotNameStartsOnTheFirstItNames) {
    write_reminders("[]");
    ReminderStore store(dir_.path() / "reminders.json", now_);
    FileActions actions(store, [this] { return now_; });
    // From Saturday the 19th, "mar" moves to Tuesday the 22nd, and "lun,jue" to Monday the 21st,
    // the nearer of its two days. "sab,mar" names Saturday itself, so the date stays. The last
    // case gives a date without an hour, which becomes 09:00, and Sunday the 20th moves to
    // Wednesday the 23rd.
    const struct {
        Args args;
        const char* due;
    } cases[] = {
        {{"add", "--at", "2026-12-19 18:46", "--dias", "mar", "Yoga"}, "2026-12-22T18:46:00"},
        {{"add", "--at", "2026-12-19 18:46", "--dias", "lun,jue", "Yoga"}, "2026-12-21T18:46:00"},
        {{"add", "--at", "2026-12-19 18:46", "--dias", "sab,mar", "Yoga"}, "2026-12-19T18:46:00"},
        {{"add", "--at", "2026-12-20", "--dias", "mie", "Coro"}, "2026-12-23T09:00:00"},
    };
    for (const auto& c : cases) {
        // Index 4 is the value of --dias, the part that tells most of these cases apart; the other
        // arguments are nearly the same in each.
        SCOPED_TRACE(c.args[4]);
        const Reply reply = run_command(c.args, actions);
        // Stops here on failure, because back() below needs the reminder to have been added; in
        // the first case the store would still be empty.
        ASSERT_EQ(reply.status, EXIT_OK) << reply.err;
        EXPECT_EQ(to_iso(store.items.back().due), c.due);
        EXPECT_EQ(Json::parse(::slurp(dir_.path() / "reminders.json")).back()["due"], c.due);
    }
}

// Tuesday 15/12/2026 10:00.
TEST_F(CommandLine, AddWritesTheRepeatsTheEditorWritesOnADayTheyName) {
    write_reminders("[]");
    ReminderStore store(dir_.path() / "reminders.json", now_);
    FileActions actions(store, [this] { return now_; });
    const struct {
        Args args;
        // The first time on or after the given date that the repeat allows: day 1 asked from 20
        // January gives 1 February, and the first Monday from Friday 1 January gives the 4th. A
        // date without an hour means 09:00. An hour that has already passed today, 08:00 at 10:00,
        // means tomorrow. With no --at the search starts ten minutes from now, hence 10:10 on the
        // last Friday.
        const char* due;
        // Weekdays count from 0 for Monday, so 4 is Friday, and -1 stands for the last day or the
        // last week of the month. Without --dia the day comes from the date: the 20th gives 20. An
        // --hasta without an hour covers its whole day, up to 23:59:59, while one with an hour is
        // kept exactly.
        const char* repeat;
        const char* said; // in the reply
    } cases[] = {
        {{"add", "--cada-mes", "--dia", "1", "--at", "2027-01-20", "Alquiler"},
         "2027-02-01T09:00:00",
         R"({"kind":"monthly","every":1,"day":1})",
         "Cada mes (día 1)"},
        {{"add", "--cada-mes", "3", "--at", "2026-12-20 09:00", "Caldera"},
         "2026-12-20T09:00:00",
         R"({"kind":"monthly","every":3,"day":20})",
         "Cada 3 meses (día 20)"},
        {{"add", "--cada-mes=2", "--dia", "último", "--at", "2027-01-05 20:00", "Facturas"},
         "2027-01-31T20:00:00",
         R"({"kind":"monthly","every":2,"day":-1})",
         "Cada 2 meses (último día)"},
        {{"add", "--cada-mes", "--semana", "1", "--dia-semana", "lun", "--at", "2027-01-01 10:00", "Reunión"},
         "2027-01-04T10:00:00",
         R"({"kind":"monthly","every":1,"week":1,"weekday":0})",
         "Cada mes (primer lunes)"},
        {{"add", "--cada-mes", "--semana", "última", "--dia-semana", "4", "Caja"},
         "2026-12-25T10:10:00",
         R"({"kind":"monthly","every":1,"week":-1,"weekday":4})",
         "Cada mes (último viernes)"},
        {{"add", "--cada-año", "--at", "2027-03-03", "Cumpleaños de Juan"},
         "2027-03-03T09:00:00",
         R"({"kind":"yearly","every":1,"month":3,"day":3})",
         "Cada año (3 mar)"},
        {{"add", "--cada-ano", "2", "--at", "2028-02-29 09:00", "Bisiesto"},
         "2028-02-29T09:00:00",
         R"({"kind":"yearly","every":2,"month":2,"day":29})",
         "Cada 2 años (29 feb)"},
        {{"add", "--at", "08:00", "--cada-dias", "1", "--hasta", "2027-06-30", "Antibiótico"},
         "2026-12-16T08:00:00",
         R"({"kind":"daily","every":1,"until":"2027-06-30T23:59:59"})",
         "Cada dia hasta 30/06/2027"},
        {{"add", "--hasta", "2027-06-30 08:00", "cada día a las 8 pastilla"},
         "2026-12-16T08:00:00",
         R"({"kind":"daily","every":1,"until":"2027-06-30T08:00:00"})",
         "Cada dia hasta 30/06/2027"},
        {{"add", "el primer lunes de cada mes a las 10 reunión"},
         "2027-01-04T10:00:00",
         R"({"kind":"monthly","every":1,"week":1,"weekday":0})",
         "Cada mes (primer lunes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Reply reply = run_command(c.args, actions);
        ASSERT_EQ(reply.status, EXIT_OK) << reply.err;
        EXPECT_NE(reply.out.find(c.said), std::string::npos) << reply.out;
        const Reminder& made = store.items.back();
        EXPECT_EQ(to_iso(made.due), c.due);
        ASSERT_TRUE(made.repeat);
        // Comparing the dumped text fixes the order of the keys and the spacing as well as the
        // values.
        EXPECT_EQ(made.repeat->dump(), c.repeat);
        EXPECT_EQ(Json::parse(::slurp(dir_.path() / "reminders.json")).back()["repeat"], *made.repeat);
    }
    // list shows the descriptions, lined up by characters; --json the file's records
    const std::string list = run_command({"list"}, actions).out;
    // The column is as wide as its longest description, 25 characters, plus two spaces. "Cada año
    // (3 mar)" has 16, so 11 spaces follow it. Accented letters take two bytes in UTF-8, and
    // padding by bytes would shift these rows.
    for (const char* shown :
         {"Cada mes (último viernes)  Pendiente  Caja", "Cada año (3 mar)           Pendiente",
          "Cada mes (día 1)           Pendiente  Alquiler"})
        EXPECT_NE(list.find(shown), std::string::npos) << shown << "\n" << list;
    // Nothing here has been completed, so the plain list must hold every record of the store. Each
    // one is looked up by its id because the list is sorted and the store need not be.
    const Json json = Json::parse(run_command({"list", "--json"}, actions).out);
    ASSERT_EQ(json.size(), store.items.size());
    for (const Json& record : json)
        EXPECT_EQ(record, store.get(record["id"].get<std::string>())->to_dict());
}

TEST_F(CommandLine, AddRefusesRepeatOptionsThatDoNotGoTogether) {
    write_reminders("[]");
    ReminderStore store(dir_.path() / "reminders.json", now_);
    FileActions actions(store, [this] { return now_; });
    // Each text is a piece of the message that belongs to one particular rule, so a case refused
    // for some other reason fails here even though the status is the same. The ranges are tried
    // just outside their ends: day 32, week 5, and intervals of 0 and 1000.
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{"add", "--cada-mes", "--cada-año", "x"}, "usa solo una de"},
        {{"add", "--dias", "lun", "--cada-mes", "x"}, "usa solo una de"},
        {{"add", "--dia", "5", "x"}, "van con --cada-mes"},
        {{"add", "--cada-año", "--dia", "5", "x"}, "van con --cada-mes"},
        {{"add", "--cada-mes", "--dia", "5", "--semana", "1", "--dia-semana", "lun", "x"}, "no las dos"},
        {{"add", "--cada-mes", "--semana", "1", "x"}, "van juntas"},
        {{"add", "--cada-mes", "--dia", "32", "x"}, "«32»"},
        {{"add", "--cada-mes", "--semana", "5", "--dia-semana", "lun", "x"}, "«5»"},
        {{"add", "--cada-mes", "1000", "x"}, "1 a 999"},
        {{"add", "--cada-mes", "0", "x"}, "1 a 999"},
        {{"add", "--hasta", "2027-06-30", "mañana pan"}, "--hasta va con una repetición"},
        {{"add", "--hasta", "2027-06-30", "--at", "10:00", "pan"}, "--hasta va con una repetición"},
        {{"add", "--cada-dias", "1", "--hasta", "2026-12-01", "x"}, "antes de la primera vez"},
        {{"add", "--cada-dias", "1", "--hasta", "30/06/2027", "x"}, "AAAA-MM-DD"},
        {{"add", "--hasta", "2027-06-30", "cada día hasta el 1/1 pastilla"}, "ya dice hasta cuándo"},
    };
    for (const auto& c : cases) {
        const Reply reply = run_command(c.args, actions);
        EXPECT_EQ(reply.status, EXIT_USAGE) << c.args[1];
        EXPECT_NE(reply.err.find(c.says), std::string::npos) << reply.err;
    }
    // One check after all the cases is enough: the store began empty, so any reminder added by a
    // refused command would still be there.
    EXPECT_TRUE(store.items.empty());
}

TEST_F(CommandLine, ListShowsThePanelsColumnsAndJsonShowsTheRecords) {
    write_reminders(DUE_AT_TEN);
    ReminderStore store(dir_.path() / "reminders.json", now_);
    // r2 is completed directly on the store, so that there is one finished reminder for the
    // filters to tell from the two pending ones.
    store.complete(*store.get("r2"), now_);
    FileActions actions(store, [this] { return now_; });
    const struct {
        Args args;
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {{"list"}, {"r1  ", "Regar", "Vencido", "15/12/2026 09:58", "Cada dia", "Una vez"}, {"Luego"}},
        {{"list", "--hechos"}, {"Luego", "Hecho"}, {"Regar"}},
        {{"list", "--todos"}, {"Luego", "Regar", "Cada dia"}, {}},
        {{"list", "--json"}, {"\"id\": \"r1\"", "\"due\": \"2026-12-15T09:58:00\""}, {"Luego", "Vencido"}},
    };
    for (const auto& c : cases) {
        const Reply reply = run_command(c.args, actions);
        EXPECT_EQ(reply.status, EXIT_OK);
        for (const char* s : c.shown)
            EXPECT_NE(reply.out.find(s), std::string::npos) << s << "\n" << reply.out;
        for (const char* s : c.hidden)
            EXPECT_EQ(reply.out.find(s), std::string::npos) << s << "\n" << reply.out;
    }
    // Earliest first, as in the panel.
    const std::string out = run_command({"list"}, actions).out;
    // r3 was due at 09:30 and r1 at 09:58. "Cada dia" is r3's text as well as its repeat, so its
    // first appearance marks r3's row.
    EXPECT_LT(out.find("Cada dia"), out.find("Regar"));
    const auto json = Json::parse(run_command({"list", "--todos", "--json"}, actions).out);
    ASSERT_EQ(json.size(), 3u);
    // The JSON follows the due times too: r3 comes first although it is the last record in the
    // file.
    EXPECT_EQ(json[0], store.get("r3")->to_dict());
}

TEST_F(CommandLine, HelpAndWrongUsesAreToldInSpanishWithTheirStatus) {
    write_reminders("[]");
    ReminderStore store(dir_.path() / "reminders.json", now_);
    FileActions actions(store, [this] { return now_; });
    // Help that was asked for is a success and goes to standard output; a complaint goes to
    // standard error. The loop also requires the other stream to be empty, so that a script
    // reading one of them never gets the other's text.
    const struct {
        Args args;
        int status;
        const char* says;
        bool on_stdout;
    } cases[] = {
        {{"--help"}, EXIT_OK, "Uso: wobblet", true},
        {{"-h"}, EXIT_OK, "snooze", true},
        {{"add", "--help"}, EXIT_OK, "--cada-minutos", true},
        {{"snooze", "-h"}, EXIT_OK, "MINUTOS", true},
        {{"nada"}, EXIT_USAGE, "orden desconocida «nada»", false},
        {{"list", "--todo"}, EXIT_USAGE, "opción desconocida: --todo", false},
        {{"list", "--todos", "--hechos"}, EXIT_USAGE, "Uso: wobblet list", false},
        {{"add"}, EXIT_USAGE, "falta el recordatorio", false},
        {{"add", "--at", "25:00", "x"}, EXIT_USAGE, "25:00", false},
        {{"done"}, EXIT_USAGE, "falta el ID", false},
        {{"done", "a", "b"}, EXIT_USAGE, "sobran", false},
        {{"done", "abc"}, EXIT_FAILED, "ningún recordatorio", false},
    };
    for (const auto& c : cases) {
        const Reply reply = run_command(c.args, actions);
        EXPECT_EQ(reply.status, c.status) << c.args.front();
        const std::string& text = c.on_stdout ? reply.out : reply.err;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_TRUE((c.on_stdout ? reply.err : reply.out).empty()) << c.args.front();
    }
    EXPECT_TRUE(store.items.empty());
    // Goes through the program's own table of commands, so one added there without a mention in
    // the general help fails here.
    for (const CliCommand& command : cli_commands())
        EXPECT_NE(general_help().find(command.name), std::string::npos) << command.name;
}

#ifndef _WIN32 // file-size limits and capabilities
// A change the pet keeps but cannot write yet is done all the same: the command succeeds, so
// that nobody repeats it (and doubles it), and says that it is not in the file yet.
TEST_F(CommandLine, AChangeThePetKeptButCouldNotWriteSucceedsAndSaysItIsNotSavedYet) {
    SlimeApp& app = start_with(DUE_AT_TEN);
    // Read before the writes are refused, to show later that the failed attempts left the old file
    // whole.
    const std::string file_before = slurp(dir_.path() / "reminders.json");
    const Args changes[] = {
        {"add", "--at", "2026-12-16 08:00", "Comprar pan"}, {"done", "r2"}, {"snooze", "r1", "20"}};
    {
        // Writes fail for as long as this object lives. The block around it ends before
        // app.save(), which needs them to work again.
        WritesRefused refused;
        for (const Args& args : changes) {
            const Reply reply = replied(app.run_request(args));
            EXPECT_EQ(reply.status, EXIT_OK) << args.front() << ": " << reply.err;
            EXPECT_FALSE(reply.out.empty()) << args.front();
            // The warning goes to standard error along with a successful status and a normal reply
            // on standard output, so a caller who looks at the status alone does not try again.
            EXPECT_NE(
                reply.err.find("wobblet " + args.front() +
                               ": aviso: el slime lo tiene apuntado, pero aún no está guardado en "
                               "reminders.json (el archivo no cabe: es más grande de lo que se permite); "
                               "lo guardará en cuanto pueda"),
                std::string::npos)
                << reply.err;
        }
        // The new reminder is listed from the pet's memory, since the file does not have it yet.
        const Reply listed = replied(app.run_request({"list"}));
        EXPECT_EQ(listed.status, EXIT_OK);
        EXPECT_TRUE(listed.err.empty()) << "a command that changes nothing has nothing to warn of";
        EXPECT_NE(listed.out.find("Comprar pan"), std::string::npos);
    }
    EXPECT_EQ(slurp(dir_.path() / "reminders.json"), file_before);
    app.save();
    ReminderStore written(dir_.path() / "reminders.json", now_);
    // Counts the copies rather than looking for one: the change was tried, kept and then saved
    // later, and must end up in the file once.
    int bread = 0;
    for (const Reminder& r : written.items)
        bread += r.text == "Comprar pan";
    EXPECT_EQ(bread, 1);
    EXPECT_TRUE(written.get("r2")->is_done());
    EXPECT_TRUE(written.get("r1")->snooze_until);
    // Once a save has succeeded the warning must go away, and not stick to the commands that
    // follow.
    const Reply after = replied(app.run_request({"add", "--at", "2026-12-16 09:00", "Luego"}));
    EXPECT_TRUE(after.err.empty()) << after.err;
}

// Without a pet a failed write fails the command, in the user's words: no system message in
// English after them.
TEST_F(CommandLine, WithoutAPetAFailedWriteIsToldInSpanish) {
    write_reminders(DUE_AT_TEN);
    ReminderStore store(dir_.path() / "reminders.json", now_);
    FileActions actions(store, [this] { return now_; });
    struct Case {
        const char* what;
        // Run before and after the command to set up the failure and undo it. The first case
        // leaves both empty, because its failure comes from the WritesRefused object made in the
        // loop.
        std::function<void()> refuse, allow;
        const char* says;
    } cases[] = {
        {"a write the system refuses", [] {}, [] {},
         "el archivo no cabe: es más grande de lo que se permite"},
        {"a folder that is read only",
         [this] { fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec); },
         [this] { fs::permissions(dir_.path(), fs::perms::owner_all); }, "no hay permiso para escribir ahí"},
    };
    for (const Case& c : cases) {
        // Declared outside the block so that the checks can run once the limits are lifted and the
        // folder can be written again.
        Reply reply;
        c.refuse();
        {
            // A process with root's capabilities would write to the folder whatever its permission
            // bits say, and the second case needs those bits to count.
            PermissionsEnforced enforced;
            // Optional because only the first case wants it: filled there and left empty in the
            // other, and ended with the block in both.
            std::optional<WritesRefused> refused;
            if (std::string_view(c.what) == "a write the system refuses")
                refused.emplace();
            reply = run_command({"add", "--at", "2026-12-16 08:00", "Comprar pan"}, actions);
        }
        // Comes before the checks, so the folder is writable again for the next round and for the
        // fixture's clean-up whatever they find.
        c.allow();
        EXPECT_EQ(reply.status, EXIT_FAILED) << c.what;
        // The whole message is compared up to its line end, so nothing can follow the Spanish
        // reason unnoticed.
        EXPECT_EQ(reply.err, std::string("wobblet: no se pudo guardar reminders.json: ") + c.says + "\n")
            << c.what;
        for (const char* english : {"File", "file", "Permission", "denied", "filesystem", "error:"})
            EXPECT_EQ(reply.err.find(english), std::string::npos) << c.what << ": " << reply.err;
    }
}
#endif

// ---- the channel -----------------------------------------------------------------------------

class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
#ifdef _WIN32
        // A pipe's name, not a path: unique like the folder.
        path_ = QStringLiteral("Wobblet.test.") + QDir(runtime_.path()).dirName();
#else
        // Inside the temporary folder, so each test has an address of its own and cannot reach a
        // pet that is really running.
        path_ = runtime_.path() + QStringLiteral("/channel");
#endif
    }
    // Where a guard made with path_ listens: on Windows a pipe named for this user's session.
    QString guard_address() const {
#ifdef _WIN32
        // The guard turns the name it is given into one for this user and session, so a client has
        // to make the same change to find it.
        return QString::fromStdString(user_session_name(path_.toStdString()));
#else
        return path_;
#endif
    }
    // Asks from another thread while this one runs the event loop the server answers from.
    LocalServer::Answer ask(const QByteArray& bytes, const QString& address) {
        LocalServer::Answer answer;
        bool done = false;
        std::thread client([&] {
            answer = LocalServer::ask(address, bytes, 1000, 10000);
            done = true;
        });
        // Waits longer than the two limits passed to ask put together, 1000 and 10000, so a client
        // that gets no answer gives up before this does.
        const bool ended = QTest::qWaitFor([&] { return done; }, 20000);
        // The thread writes to this function's local variables, so it must have finished before
        // the function returns, also when the wait ran out.
        client.join();
        EXPECT_TRUE(ended);
        return answer;
    }
    QTemporaryDir runtime_;
    QString path_;
};

TEST_F(Channel, OnlyWholeRequestsReachTheHandlerAndTheRestIsAnsweredWithAnError) {
    int handled = 0;
    SingleInstance guard(nullptr, path_);
    guard.set_request_handler([&](const Args& args) {
        ++handled;
        return encode_reply(Reply{EXIT_OK, "hecho: " + args.front(), {}});
    });
    ASSERT_TRUE(guard.acquire());

    // A good request goes first, to show that the channel and the handler work; otherwise the
    // refusals below could come from a guard that answers nothing properly.
    LocalServer::Answer answer = ask(QByteArray::fromStdString(encode_request({"list"})), guard_address());
    ASSERT_EQ(answer.status, LocalServer::Answer::Answered);
    EXPECT_EQ(replied(answer.bytes.toStdString()).out, "hecho: list");
    EXPECT_EQ(handled, 1);

    // A request is one line: a tag, a version number, the word run and a JSON array of strings,
    // closed by a line end. Each of these breaks one of those points or the size limit; the last
    // has REQUEST_LIMIT letters in its argument alone, so the line around it takes it over the
    // limit.
    const QByteArray refused[] = {
        "wobblet-cli 1 run [\"list\"",       // half sent: waits, then the error
        "wobblet-cli 1 run [\"list\", 1]\n", // malformed
        "wobblet-cli 9 run [\"list\"]\n",    // a later version
        "wobblet-cli 1 run [\"" + QByteArray(REQUEST_LIMIT, 'x') + "\"]\n", // oversized
    };
    for (const QByteArray& bytes : refused) {
        answer = ask(bytes, guard_address());
        // A refusal must arrive as an answer and not as silence, so the command line can say what
        // went wrong. The label is cut to 40 bytes because the oversized request would flood the
        // output.
        ASSERT_EQ(answer.status, LocalServer::Answer::Answered) << bytes.left(40).toStdString();
        const Reply reply = replied(answer.bytes.toStdString());
        EXPECT_EQ(reply.status, EXIT_FAILED);
        EXPECT_FALSE(reply.err.empty());
    }
    EXPECT_EQ(handled, 1) << "nothing but the whole request was acted on";

    // A plain "show" still shows, and hears nothing back.
    int shown = 0;
    // "show" does not go through the request handler; it arrives as the activated signal, which is
    // why it has a counter of its own.
    QObject::connect(&guard, &SingleInstance::activated, [&] { ++shown; });
    // Sent from another thread, as a second start sends it from another process: a pipe's
    // server takes the connection from the event loop, which runs meanwhile.
    bool sent = false;
    std::thread second_start([&] { sent = LocalServer::send(guard_address(), "show", 3000); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 10000));
    // sent is written by the other thread, so it is read after the join.
    second_start.join();
    EXPECT_TRUE(sent);
}

TEST_F(Channel, APetThatDoesNotKnowRequestsNeitherActsNorHangsTheCommandLine) {
    // Today's pet takes one read and keeps the word "show" only; it answers nothing.
    int shown = 0;
    LocalServer old([&](const QByteArray& message) {
        if (message.trimmed() == "show")
            ++shown;
        return QByteArray();
    });
    // A bare LocalServer listens on the name exactly as given, so the client uses path_ here and
    // not guard_address(), which is for names changed by a guard.
    ASSERT_TRUE(old.listen(path_));
    const LocalServer::Answer answer = ask(QByteArray::fromStdString(encode_request({"rm", "r1"})), path_);
    // Silent and NoServer must stay apart. With silence a pet is there and may hold the reminders,
    // while NoServer, checked below, means that nobody does and the file can be worked on
    // directly.
    EXPECT_EQ(answer.status, LocalServer::Answer::Silent);
    EXPECT_EQ(shown, 0);
    // Nothing listens: the command line works on the file itself.
    EXPECT_EQ(LocalServer::ask(runtime_.path() + QStringLiteral("/none"), "x\n", 300, 300).status,
              LocalServer::Answer::NoServer);
}

} // namespace
} // namespace wobblet
