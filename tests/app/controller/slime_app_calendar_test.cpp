// The controller's calendar: the panel's import and export, and the watched .ics file.
#ifdef WOBBLET_CALENDAR

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "app/channel/local_server.h"
#include "app/channel/single_instance.h"
#include "app/cli/cli.h"
#include "app/controller/controller_fixture.h"
#include "core/reminders/calendar_setting.h"
#include "ui/reminders_panel.h"

namespace wobblet::test {
namespace {

// These tests carry calendar text from a file on disk into the reminder store and back out,
// through the watched file named in the settings, the panel's buttons, the import and export
// commands, and a local socket. The controller reads calendars off the event loop, so a test that
// needs the outcome waits with calendars_read before it looks at the store or a reply. Commands
// run over a FileActions object finish before they return and need no wait. The fixture's clock
// stands at 2026-12-15 10:00, which decides which events are past. Gate holds a reading midway,
// and Asking sends a request from a second thread while the test's own thread keeps the pet's
// event loop going.
std::string ics(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//ES\r\n" + events + "END:VCALENDAR\r\n";
}

// The arguments are pasted in as they are, with no iCalendar escaping, so a summary must not hold
// commas, semicolons or line breaks. A start such as 20261215T103000 has no zone and is expected
// back as the same clock time, 10:30.
std::string event(const char* uid, const char* summary, const char* start) {
    return std::string("BEGIN:VEVENT\r\nUID:") + uid + "\r\nDTSTART:" + start + "\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\n";
}

// Gives the first reminder with this text, or null. The pointer leads into the store's own list,
// which a reading can change, so the tests look it up again after each reading instead of keeping
// it.
const Reminder* by_text(const SlimeApp& app, const std::string& text) {
    for (const auto& r : app.store->items)
        if (r.text == text)
            return &r;
    return nullptr;
}

// One watched file goes through its whole life here: read at start, fired, changed, broken twice,
// shortened and switched off. The steps build on each other, so their order matters. The reminder
// "hand" is not from the file and must outlast all of them.
TEST_F(Controller, WatchedCalendarKeepsItsEventsAsRemindersAndFiresThem) {
    const fs::path file = dir_.path() / "agenda.ics";
    spit(file, ics(event("a@x", "Cita", "20261215T103000")));
    // As JSON writes it: a Windows path's backslashes are escaped.
    spit(dir_.path() / "settings.json",
         R"({"wander": false, "calendar_file": )" + Json(path_text(file)).dump() + "}");
    // The settings and the .ics file must be on disk before this call, which builds and starts the
    // controller; the first reading comes from that start.
    SlimeApp& app = start_with(R"([{"id": "hand", "text": "A mano", "due": "2026-12-20T09:00:00"}])");
    ASSERT_NE(app.calendar_watcher(), nullptr);
    ASSERT_TRUE(calendars_read(app)) << "read at start, off the event loop";
    ASSERT_NE(by_text(app, "Cita"), nullptr);
    EXPECT_EQ(to_iso(by_text(app, "Cita")->due), "2026-12-15T10:30:00");

    // One minute past the 10:30 event. The tick is then called by hand, so the test doesn't depend
    // on a real timer.
    now_ = make_datetime(2026, 12, 15, 10, 31);
    app.tick_reminders();
    EXPECT_EQ(shown_text(), QStringLiteral("Cita"));

    // Moved in the file: moved in the reminders.
    spit(file, ics(event("a@x", "Cita", "20261216T090000") + event("b@x", "Otra", "20261217T090000")));
    // The sync is asked for directly instead of waiting for the watcher to notice the change. It
    // only begins a reading, so the store is looked at after the wait.
    app.sync_calendar();
    ASSERT_TRUE(calendars_read(app));
    EXPECT_EQ(to_iso(by_text(app, "Cita")->due), "2026-12-16T09:00:00");
    ASSERT_NE(by_text(app, "Otra"), nullptr);

    // Half written, then broken another way: nothing changes, said once.
    const std::string before = slurp(app.store->path());
    // The first 50 bytes are the three header lines (17 + 13 + 17 = 47) and the letters "BEG" of
    // the first event, so the calendar has neither a whole event nor an end.
    spit(file, ics(event("a@x", "Cita", "20261216T090000")).substr(0, 50));
    app.sync_calendar();
    ASSERT_TRUE(calendars_read(app));
    spit(file, "no es un calendario");
    app.sync_calendar();
    ASSERT_TRUE(calendars_read(app));
    // Compares the saved file's bytes, which would also show a change that leaves the two
    // reminders' texts and times alone.
    EXPECT_EQ(slurp(app.store->path()), before);
    // Counts over the bubble on show and those queued behind it, because an earlier message may
    // still be in front. Two failed readings in a row must give one message.
    EXPECT_EQ(
        all_texts().count(QStringLiteral("Tu calendario agenda.ics tiene un error; sigo con lo que tenía")),
        1);

    // Taken out of the file: gone; the hand-made one stays.
    spit(file, ics(event("b@x", "Otra", "20261217T090000")));
    app.sync_calendar();
    ASSERT_TRUE(calendars_read(app));
    // The event leaves the reminders even though it has already fired once and been moved since.
    EXPECT_EQ(by_text(app, "Cita"), nullptr);
    EXPECT_NE(by_text(app, "Otra"), nullptr);
    EXPECT_NE(app.store->get("hand"), nullptr);

    // Switched off: the file is no longer read.
    set_calendar_file(app.settings, "");
    // Changing the setting is not enough by itself: this call is what makes the controller take it
    // up and drop its watcher.
    app.watch_calendar();
    EXPECT_EQ(app.calendar_watcher(), nullptr);
    spit(file, ics(""));
    // The file now holds no events, so a reading would remove "Otra" as it removed "Cita" above.
    // That it stays shows the file was left unread.
    app.sync_calendar(true);
    ASSERT_TRUE(calendars_read(app));
    EXPECT_NE(by_text(app, "Otra"), nullptr);
}

TEST_F(Controller, PanelImportsAndExportsCalendarsAndShowsTheResult) {
    SlimeApp& app = start_with("[]");
    app.open_reminders();
    RemindersPanel* panel = app.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->import_button, nullptr);
    ASSERT_NE(panel->export_button, nullptr);
    EXPECT_EQ(panel->import_button->text(), QStringLiteral("Importar calendario…"));
    EXPECT_EQ(panel->export_button->text(), QStringLiteral("Exportar calendario…"));

    const fs::path in = dir_.path() / "entrada.ics";
    const fs::path out = dir_.path() / "salida.ics";
    QString chosen;
    // Stands in for the file dialog. It holds chosen by reference, so assigning chosen before a
    // click decides what that click gets, and an empty string means the user cancelled.
    panel->choose_calendar_file = [&](bool) { return chosen; };

    // "Viejo" happened once, in 2020, long before the fixture's clock, so it is the one counted as
    // omitted. "Dentista" is three days ahead and is imported.
    spit(in, ics(event("a@x", "Dentista", "20261218T100000") + event("old@x", "Viejo", "20200101T100000")));
    chosen = QString::fromStdString(in.string());
    panel->import_button->click();
    // Checked before the event loop runs again: the click has only begun the reading, and the
    // result replaces this text during the wait below.
    EXPECT_EQ(panel->calendar_result->text(), QStringLiteral("Leyendo el calendario…"));
    ASSERT_TRUE(calendars_read(app));
    EXPECT_EQ(panel->calendar_result->text(),
              QStringLiteral("Importado 1 recordatorio (0 actualizados, 1 omitido)"));
    ASSERT_NE(by_text(app, "Dentista"), nullptr);
    EXPECT_EQ(panel->model->rowCount(), 1);

    spit(in, "hola");
    panel->import_button->click();
    ASSERT_TRUE(calendars_read(app));
    EXPECT_EQ(panel->calendar_result->text(),
              QStringLiteral("El archivo no es un calendario iCalendar (.ics) o está incompleto"));
    // The failed import leaves the reminder of the earlier one in place.
    EXPECT_EQ(app.store->items.size(), 1u);

    chosen = QString::fromStdString(out.string());
    // Exporting, unlike importing, is over when the click returns, so the result is checked
    // without a wait.
    panel->export_button->click();
    EXPECT_EQ(panel->calendar_result->text(),
              QStringLiteral("Exportado 1 recordatorio a %1").arg(QString::fromStdString(out.string())));
    EXPECT_NE(slurp(out).find("SUMMARY:Dentista"), std::string::npos);

    // Cancelling the chooser does nothing.
    chosen.clear();
    // Emptied first, so that an empty label afterwards proves the cancelled click wrote nothing;
    // otherwise the export's message would still be there.
    panel->calendar_result->clear();
    panel->import_button->click();
    EXPECT_TRUE(panel->calendar_result->text().isEmpty());
}

TEST_F(Controller, ImportedRemindersListWithIdsThatDoneTakesEachAlone) {
    // One calendar's reminders share the start of their ids: each is listed by a start that
    // names it alone, and that start completes it.
    start_with("[]");
    // The commands work on a store in a folder of their own, apart from the controller's
    // reminders.
    TempDir other;
    spit(other.path() / "reminders.json", "[]");
    ReminderStore file(other.path() / "reminders.json", now_);
    FileActions direct(file, [this] { return now_; });
    const fs::path in = dir_.path() / "entrada.ics";
    spit(in, ics(event("a@x", "Dentista", "20261218T100000") + event("b@x", "Gimnasio", "20261219T100000") +
                 event("c@x", "Cena", "20261220T100000")));
    ASSERT_EQ(run_command({"import", in.string()}, direct).status, EXIT_OK);

    std::istringstream listed(run_command({"list"}, direct).out);
    std::string line;
    std::getline(listed, line); // the heading
    std::map<std::string, std::string> text_of_id;
    while (std::getline(listed, line)) {
        // A listed line starts with the id, up to the first space, and ends with the text, after
        // the last pair of spaces. This holds while the texts used here have no double space
        // inside.
        const std::string id = line.substr(0, line.find(' '));
        // SHORT_ID is the least length shown; an id is listed longer when that is what it takes to
        // tell it from the others.
        EXPECT_GE(id.size(), SHORT_ID) << line;
        text_of_id[id] = line.substr(line.rfind("  ") + 2);
    }
    // The map keeps one entry for each id, so two reminders listed under the same start would
    // leave fewer than three.
    ASSERT_EQ(text_of_id.size(), 3u) << "the same id shown twice";
    for (const auto& [id, text] : text_of_id) {
        // The reply has to name the text listed beside that id, so a start that matched another
        // reminder, or several, fails here.
        const Reply done = run_command({"done", id}, direct);
        EXPECT_EQ(done.status, EXIT_OK) << id << ": " << done.err;
        EXPECT_EQ(done.out, "Hecho: «" + text + "»\n");
    }
    for (const Reminder& r : file.items)
        EXPECT_TRUE(r.is_done()) << r.text;
}

// The same import runs through the controller and straight over a second store that begins with
// the same reminder. Both must give the same words and end with the same saved reminders.
TEST_F(Controller, CommandLineImportsThroughThePetOrTheFileAlikeAndExports) {
    SlimeApp& app = start_with(R"([{"id": "hand", "text": "A mano", "due": "2026-12-20T09:00:00"}])");
    TempDir other;
    spit(other.path() / "reminders.json",
         R"([{"id": "hand", "text": "A mano", "due": "2026-12-20T09:00:00"}])");
    ReminderStore file(other.path() / "reminders.json", now_);
    FileActions direct(file, [this] { return now_; });

    const fs::path in = dir_.path() / "entrada.ics";
    // The weekly event starts on Monday the 14th, already past, but it isn't omitted as a single
    // past event would be: it repeats, and its next turn is Wednesday the 16th.
    spit(in, ics(event("a@x", "Dentista", "20261218T100000") +
                 "BEGIN:VEVENT\r\nUID:g@x\r\nDTSTART:20261214T183000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE\r\n"
                 "SUMMARY:Gimnasio\r\nEND:VEVENT\r\n"));
    const std::vector<std::string> args = {"import", in.string()};
    // The first round adds two reminders. The second reads the same file again and must recognise
    // them by updating both, so the stores end with three reminders and not five.
    for (int round = 0; round < 2; ++round) {
        std::string answered;
        // The answer comes through the callback once the reading is over, so answered is decoded
        // only after the wait.
        app.run_request(args, [&](std::string reply) { answered = std::move(reply); });
        ASSERT_TRUE(calendars_read(app));
        const auto by_pet = read_reply(answered);
        ASSERT_TRUE(std::holds_alternative<Reply>(by_pet));
        const Reply by_file = run_command(args, direct);
        const char* summary = round == 0 ? "Importados 2 recordatorios (0 actualizados, 0 omitidos)\n"
                                         : "Importados 2 recordatorios (2 actualizados, 0 omitidos)\n";
        EXPECT_EQ(std::get<Reply>(by_pet).out, summary);
        EXPECT_EQ(by_file.out, summary);
        EXPECT_EQ(by_file.status, EXIT_OK);
    }
    // Both stores are opened afresh from their files, so what is compared is what was saved, not
    // what the running objects hold in memory.
    ReminderStore a(dir_.path() / "reminders.json", now_);
    ReminderStore b(other.path() / "reminders.json", now_);
    ASSERT_EQ(a.items.size(), 3u);
    ASSERT_EQ(b.items.size(), 3u);
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        Json x = a.items[i].to_dict(), y = b.items[i].to_dict();
        // The creation time is the one field allowed to differ; the rest must match, and in the
        // same order.
        x.erase("created_at");
        y.erase("created_at");
        EXPECT_EQ(x, y) << i;
    }
    // Weekdays count from Monday as 0, so BYDAY=MO,WE becomes [0,2]. Item 2 is "Gimnasio", after
    // "hand" and "Dentista".
    EXPECT_EQ(a.items[2].repeat->dump(), R"({"kind":"weekly","every":1,"weekdays":[0,2]})");

    spit(in, "hola");
    const Reply bad = run_command(args, direct);
    EXPECT_EQ(bad.status, EXIT_FAILED);
    EXPECT_EQ(bad.err, "wobblet import: El archivo no es un calendario iCalendar (.ics) o está incompleto\n");
    // A missing file name is a usage error, with a status of its own, unlike a file that can't be
    // read as a calendar.
    EXPECT_EQ(run_command({"import"}, direct).status, EXIT_USAGE);

    // Export: to a file, or to the output.
    const fs::path out = dir_.path() / "salida.ics";
    const Reply exported = run_command({"export", out.string()}, direct);
    EXPECT_EQ(exported.status, EXIT_OK);
    EXPECT_EQ(exported.out, "Exportados 3 recordatorios a " + out.string() + "\n");
    EXPECT_NE(slurp(out).find("UID:hand"), std::string::npos); // a made-up id goes as it is
    const Reply printed = run_command({"export"}, direct);
    EXPECT_NE(printed.out.find("SUMMARY:Gimnasio"), std::string::npos);
    EXPECT_NE(printed.out.find("RRULE:FREQ=WEEKLY;BYDAY=MO,WE"), std::string::npos);

    // The pet reads the file from its own folder: the command line sends the whole path.
    const CliCommand* import = nullptr;
    for (const CliCommand& c : cli_commands())
        if (std::string_view(c.name) == "import")
            import = &c;
    ASSERT_NE(import, nullptr);
    ASSERT_NE(import->for_pet, nullptr);
    // for_pet rewrites the arguments before they are sent; the file name comes after the command's
    // own name, at index 1.
    const auto sent = import->for_pet({"import", "agenda.ics"});
    EXPECT_EQ(sent[1], path_text(fs::absolute("agenda.ics")));
}

// Every file of the data folder, by name, with its bytes.
std::map<std::string, std::string> folder_bytes(const fs::path& dir) {
    std::map<std::string, std::string> out;
    // symlink_status looks at the entry itself without following it, so links are left out, as are
    // folders and what is in them.
    for (const auto& e : fs::directory_iterator(dir))
        if (fs::is_regular_file(e.symlink_status()))
            out[e.path().filename().string()] = slurp(e.path());
    return out;
}

TEST_F(Controller, ExportNeverReplacesOneOfTheProgramsOwnFiles) {
    SlimeApp& app = start_with(R"([{"id": "open", "text": "Pendiente", "due": "2026-12-20T09:00:00"},
                                   {"id": "done", "text": "Hecho", "due": "2026-12-10T09:00:00",
                                    "done_at": "2026-12-10T09:05:00"}])");
    // Writes the state and settings files, which must exist for the snapshot below and for the
    // refusals to have something to protect.
    app.save();
    const fs::path data = dir_.path();
    spit(data / "reminders.json.unreadable-20261201-100000", "[");
    TempDir elsewhere;
#ifndef _WIN32 // mingw's C++ library makes no symbolic links (Windows gives them to administrators)
    fs::create_directory_symlink(data, elsewhere.path() / "datos");
    fs::create_symlink(data / "reminders.json", elsewhere.path() / "enlace.json");
#endif
    // The folder has to exist for the spelling "sub/../reminders.json" further down to lead to the
    // real file on systems that walk the path step by step.
    fs::create_directory(data / "sub");
    const auto before = folder_bytes(data);
    ASSERT_TRUE(before.contains("reminders.json") && before.contains("state.json") &&
                before.contains("settings.json"));

    ReminderStore file(data / "reminders.json", now_);
    FileActions direct(file, [this] { return now_; });
    const fs::path here = fs::current_path();
    // Makes the bare name "reminders.json" mean the one in the data folder. The working folder
    // belongs to the whole process, so it is put back after the loop. The checks in between are
    // EXPECTs, which carry on after a failure; an ASSERT would return before the folder is
    // restored.
    fs::current_path(data);
    std::vector<fs::path> refused = {
        data / "reminders.json",
        data / "state.json",
        data / "settings.json",
        "reminders.json",                                   // from the data folder itself
        data / "sub" / ".." / "reminders.json",             // another spelling
        data / "reminders.json.unreadable-20261201-100000", // a copy set aside
        data / "reminders.json.lock",
    };
#ifdef _WIN32
    refused.push_back(data / "Reminders.JSON"); // the same file there
#else
    refused.push_back(elsewhere.path() / "datos" / "reminders.json"); // through a linked folder
    refused.push_back(elsewhere.path() / "enlace.json");              // a link to the file
#endif
    for (const fs::path& target : refused) {
        SCOPED_TRACE(target.string());
        const Reply by_command = run_command({"export", target.string()}, direct);
        EXPECT_EQ(by_command.status, EXIT_FAILED);
        EXPECT_EQ(by_command.err, "wobblet export: " + export_refused_text(path_text(target)) + "\n");
        EXPECT_EQ(app.export_calendar_file(target).toStdString(), export_refused_text(path_text(target)))
            << "the panel's export refuses it too";
        // Compared after both ways of exporting have tried, so it catches a changed file as well
        // as a new or missing one.
        EXPECT_EQ(folder_bytes(data), before);
#ifndef _WIN32
        // An export that replaced its target by renaming would leave an ordinary file where the
        // link was, with the data folder untouched, so the link is checked separately.
        EXPECT_TRUE(fs::is_symlink(elsewhere.path() / "enlace.json"));
#endif
    }
    fs::current_path(here);
    EXPECT_EQ(app.store->items.size(), 2u) << "the done reminder is still there";

    // Beside them, any other name is the user's to choose.
    const Reply beside = run_command({"export", (data / "agenda.ics").string()}, direct);
    EXPECT_EQ(beside.status, EXIT_OK) << beside.err;
    EXPECT_NE(slurp(data / "agenda.ics").find("SUMMARY:Pendiente"), std::string::npos);
}

// A clock for the reading's thread that stops it at its first reading, until the test lets it
// go: a reading that is certainly under way, for as long as the test needs.
class Gate {
public:
    ~Gate() { open(); } // a test that ends early never leaves the reading held
    // The clock runs on the reading's thread. It sets reached_ before it waits, and the wait gives
    // up the mutex, so the test's thread can still call reached() and open(). Once open, later
    // readings of the clock pass straight through.
    CalendarWork work() {
        return {[this] {
            std::unique_lock lock(m_);
            reached_ = true;
            open_cv_.wait(lock, [this] { return open_; });
            return std::chrono::steady_clock::now();
        }};
    }
    bool reached() {
        std::lock_guard lock(m_);
        return reached_;
    }
    // May be called more than once: the test opens the gate and the destructor does so again.
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        open_cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable open_cv_;
    bool reached_ = false, open_ = false;
};

// A command line's request from another thread, as `wobblet` sends it, while this thread runs
// the pet's event loop.
class Asking {
public:
    // The request is encoded on the calling thread and copied into the new one, so the caller's
    // arguments need not outlive the constructor.
    Asking(const QString& path, const std::vector<std::string>& args)
        : thread_([this, path, request = QByteArray::fromStdString(encode_request(args))] {
              answer_ = LocalServer::ask(path, request, 1000, 60000);
              done_ = true;
          }) {}
    ~Asking() {
        if (thread_.joinable())
            thread_.join();
    }
    // Turns true only after the answer is stored. Tests poll it from the event loop, which has to
    // keep running for the pet to answer at all.
    bool done() const { return done_; }
    // Call it once, and after done() is true. It joins the thread, which blocks the event loop the
    // answer depends on, and a second join would throw. An answer that doesn't decode to a Reply
    // comes back with status -1.
    Reply reply() {
        thread_.join();
        EXPECT_EQ(answer_.status, LocalServer::Answer::Answered);
        auto r = read_reply(answer_.bytes.toStdString());
        return std::holds_alternative<Reply>(r) ? std::get<Reply>(r) : Reply{-1, {}, {}};
    }

private:
    LocalServer::Answer answer_;
    std::atomic<bool> done_{false};
    // Declared last so that the answer and the flag are already built when the thread starts
    // writing to them.
    std::thread thread_;
};

TEST_F(Controller, ThePetAnswersWhileAHostileCalendarIsRead) {
    Gate gate;
    // Must be set before start_with, because the options are adjusted just before the controller
    // is built from them.
    adjust_options = [&](SlimeAppOptions& o) { o.calendar_work = gate.work(); };
    SlimeApp& app = start_with(R"([{"id": "hand", "text": "A mano", "due": "2026-12-20T09:00:00"}])");
    const fs::path file = dir_.path() / "hostil.ics";
    // A rule libical would walk for centuries, beside an ordinary event.
    spit(file, ics(event("a@x", "Dentista", "20261218T100000") +
                   "BEGIN:VEVENT\r\nUID:s@x\r\nDTSTART:20260101T000000Z\r\n"
                   "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:Nunca\r\nEND:VEVENT\r\n"));
    SingleInstance guard(nullptr, QString::fromStdString((dir_.path() / "pet.sock").string()));
    // The handler hands the means of replying to the controller instead of returning an answer, so
    // an import's caller can stay waiting while other requests are served.
    guard.set_request_handler(SingleInstance::DeferredRequestHandler(
        [&](const std::vector<std::string>& args, SingleInstance::ReplyTo reply) {
            app.take_request(args, std::move(reply));
        }));
    ASSERT_TRUE(guard.acquire());

    Asking import(guard.server_path(), {"import", file.string()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 20000)) << "the reading started";
    // Under way, and the pet goes on: its timers, its other requests, its panel.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    // A zero-length timer fires whenever the event loop comes round, so a count above zero shows
    // the loop kept turning while the reading was held.
    tick.start(0);
    Asking list(guard.server_path(), {"list"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.done(); }, 20000));
    EXPECT_EQ(list.reply().status, EXIT_OK);
    EXPECT_GT(ticks, 0);
    // A second import during the first is turned away at once instead of queued; the panel's
    // import below gets the same words.
    Asking again(guard.server_path(), {"import", file.string()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.done(); }, 20000));
    EXPECT_EQ(again.reply().err,
              "wobblet import: Ya estoy importando un calendario; prueba otra vez cuando acabe\n");
    app.open_reminders();
    EXPECT_EQ(app.import_calendar_file(file),
              QStringLiteral("Ya estoy importando un calendario; prueba otra vez cuando acabe"));
    EXPECT_FALSE(import.done());
    EXPECT_TRUE(app.reading_calendar());
    EXPECT_EQ(app.store->items.size(), 1u) << "nothing changes before the reading is over";

    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return import.done(); }, 20000));
    const Reply imported = import.reply();
    EXPECT_EQ(imported.status, EXIT_OK);
    // The rule asks for 30 February, which never comes, so "Nunca" is the omitted one and the
    // ordinary event beside it is still imported.
    EXPECT_EQ(imported.out, "Importado 1 recordatorio (0 actualizados, 1 omitido)\n");
    ASSERT_NE(by_text(app, "Dentista"), nullptr);
    EXPECT_EQ(by_text(app, "Nunca"), nullptr);
    EXPECT_FALSE(app.reading_calendar());
}

TEST_F(Controller, AWatchedCalendarIsReadBesideTheStartAndAfterAnImportWaiting) {
    Gate gate;
    adjust_options = [&](SlimeAppOptions& o) { o.calendar_work = gate.work(); };
    const fs::path file = dir_.path() / "agenda.ics";
    spit(file, ics(event("a@x", "Cita", "20261215T103000")));
    spit(dir_.path() / "settings.json",
         R"({"wander": false, "calendar_file": )" + Json(path_text(file)).dump() + "}");
    SlimeApp& app = start_with("[]");
    // Started, with the file's reading held: the pet is up and the reading waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 20000));
    EXPECT_TRUE(app.reading_calendar());
    EXPECT_EQ(by_text(app, "Cita"), nullptr);
    // An import waits its turn behind the file; the file changing meanwhile is read after.
    const fs::path other = dir_.path() / "otro.ics";
    spit(other, ics(event("b@x", "Otra", "20261216T090000")));
    std::optional<SlimeApp::CalendarImported> imported;
    // Unlike an import during another import, one asked for while the watched file is being read
    // is accepted and waits its turn.
    app.import_calendar_async(other, [&](SlimeApp::CalendarImported i) { imported = std::move(i); });
    spit(file, ics(event("a@x", "Cita", "20261215T113000")));
    // Asked for while the first reading is still held. It must lead to another reading afterwards,
    // or the reminder would keep 10:30 instead of the new 11:30.
    app.sync_calendar();
    gate.open();
    // One wait covers everything outstanding: the held reading, the waiting import and the file's
    // second reading.
    ASSERT_TRUE(calendars_read(app));
    ASSERT_TRUE(imported.has_value());
    EXPECT_TRUE(imported->read);
    EXPECT_EQ(imported->text, "Importado 1 recordatorio (0 actualizados, 0 omitidos)");
    ASSERT_NE(by_text(app, "Cita"), nullptr);
    EXPECT_EQ(to_iso(by_text(app, "Cita")->due), "2026-12-15T11:30:00") << "the file's newest text";
    EXPECT_NE(by_text(app, "Otra"), nullptr);
}

TEST_F(Controller, APetThatQuitsWhileReadingACalendarEndsAtOnce) {
    const fs::path file = dir_.path() / "hostil.ics";
    spit(file, ics(event("a@x", "Dentista", "20261218T100000")));
    {
        SlimeApp& app = start_with("[]");
        std::optional<SlimeApp::CalendarImported> imported;
        app.import_calendar_async(file, [&](SlimeApp::CalendarImported i) { imported = std::move(i); });
        EXPECT_TRUE(app.reading_calendar());
        // The reference app is dead from here on. Events already posted are then run by settle(),
        // so a late answer would show up in imported.
        app_.reset(); // whatever the reading had come to: no answer, no crash
        settle();
        EXPECT_FALSE(imported.has_value());
    }
}

} // namespace
} // namespace wobblet::test

#endif
