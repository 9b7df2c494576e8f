// The controller's calendar: the panel's import and export, and the watched .ics file.
#ifdef WOBBLET_CALENDAR

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "app/cli/cli.h"
#include "app/controller/controller_fixture.h"
#include "core/reminders/calendar_setting.h"
#include "ui/reminders_panel.h"

namespace wobblet::test {
namespace {

std::string ics(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//ES\r\n" + events + "END:VCALENDAR\r\n";
}

std::string event(const char* uid, const char* summary, const char* start) {
    return std::string("BEGIN:VEVENT\r\nUID:") + uid + "\r\nDTSTART:" + start + "\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\n";
}

const Reminder* by_text(const SlimeApp& app, const std::string& text) {
    for (const auto& r : app.store->items)
        if (r.text == text)
            return &r;
    return nullptr;
}

TEST_F(Controller, WatchedCalendarKeepsItsEventsAsRemindersAndFiresThem) {
    const fs::path file = dir_.path() / "agenda.ics";
    spit(file, ics(event("a@x", "Cita", "20261215T103000")));
    // As JSON writes it: a Windows path's backslashes are escaped.
    spit(dir_.path() / "settings.json",
         R"({"wander": false, "calendar_file": )" + Json(path_text(file)).dump() + "}");
    SlimeApp& app = start_with(R"([{"id": "hand", "text": "A mano", "due": "2026-12-20T09:00:00"}])");
    ASSERT_NE(app.calendar_watcher(), nullptr);
    ASSERT_NE(by_text(app, "Cita"), nullptr);
    EXPECT_EQ(to_iso(by_text(app, "Cita")->due), "2026-12-15T10:30:00");

    now_ = make_datetime(2026, 12, 15, 10, 31);
    app.tick_reminders();
    EXPECT_EQ(shown_text(), QStringLiteral("Cita"));

    // Moved in the file: moved in the reminders.
    spit(file, ics(event("a@x", "Cita", "20261216T090000") + event("b@x", "Otra", "20261217T090000")));
    app.sync_calendar();
    EXPECT_EQ(to_iso(by_text(app, "Cita")->due), "2026-12-16T09:00:00");
    ASSERT_NE(by_text(app, "Otra"), nullptr);

    // Half written, then broken another way: nothing changes, said once.
    const std::string before = slurp(app.store->path());
    spit(file, ics(event("a@x", "Cita", "20261216T090000")).substr(0, 50));
    app.sync_calendar();
    spit(file, "no es un calendario");
    app.sync_calendar();
    EXPECT_EQ(slurp(app.store->path()), before);
    EXPECT_EQ(
        all_texts().count(QStringLiteral("Tu calendario agenda.ics tiene un error; sigo con lo que tenía")),
        1);

    // Taken out of the file: gone; the hand-made one stays.
    spit(file, ics(event("b@x", "Otra", "20261217T090000")));
    app.sync_calendar();
    EXPECT_EQ(by_text(app, "Cita"), nullptr);
    EXPECT_NE(by_text(app, "Otra"), nullptr);
    EXPECT_NE(app.store->get("hand"), nullptr);

    // Switched off: the file is no longer read.
    set_calendar_file(app.settings, "");
    app.watch_calendar();
    EXPECT_EQ(app.calendar_watcher(), nullptr);
    spit(file, ics(""));
    app.sync_calendar(true);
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
    panel->choose_calendar_file = [&](bool) { return chosen; };

    spit(in, ics(event("a@x", "Dentista", "20261218T100000") + event("old@x", "Viejo", "20200101T100000")));
    chosen = QString::fromStdString(in.string());
    panel->import_button->click();
    EXPECT_EQ(panel->calendar_result->text(),
              QStringLiteral("Importado 1 recordatorio (0 actualizados, 1 omitido)"));
    ASSERT_NE(by_text(app, "Dentista"), nullptr);
    EXPECT_EQ(panel->model->rowCount(), 1);

    spit(in, "hola");
    panel->import_button->click();
    EXPECT_EQ(panel->calendar_result->text(),
              QStringLiteral("El archivo no es un calendario iCalendar (.ics) o está incompleto"));
    EXPECT_EQ(app.store->items.size(), 1u);

    chosen = QString::fromStdString(out.string());
    panel->export_button->click();
    EXPECT_EQ(panel->calendar_result->text(),
              QStringLiteral("Exportado 1 recordatorio a %1").arg(QString::fromStdString(out.string())));
    EXPECT_NE(slurp(out).find("SUMMARY:Dentista"), std::string::npos);

    // Cancelling the chooser does nothing.
    chosen.clear();
    panel->calendar_result->clear();
    panel->import_button->click();
    EXPECT_TRUE(panel->calendar_result->text().isEmpty());
}

TEST_F(Controller, CommandLineImportsThroughThePetOrTheFileAlikeAndExports) {
    SlimeApp& app = start_with(R"([{"id": "hand", "text": "A mano", "due": "2026-12-20T09:00:00"}])");
    TempDir other;
    spit(other.path() / "reminders.json",
         R"([{"id": "hand", "text": "A mano", "due": "2026-12-20T09:00:00"}])");
    ReminderStore file(other.path() / "reminders.json", now_);
    FileActions direct(file, [this] { return now_; });

    const fs::path in = dir_.path() / "entrada.ics";
    spit(in, ics(event("a@x", "Dentista", "20261218T100000") +
                 "BEGIN:VEVENT\r\nUID:g@x\r\nDTSTART:20261214T183000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE\r\n"
                 "SUMMARY:Gimnasio\r\nEND:VEVENT\r\n"));
    const std::vector<std::string> args = {"import", in.string()};
    for (int round = 0; round < 2; ++round) {
        const auto by_pet = read_reply(app.run_request(args));
        ASSERT_TRUE(std::holds_alternative<Reply>(by_pet));
        const Reply by_file = run_command(args, direct);
        const char* summary = round == 0 ? "Importados 2 recordatorios (0 actualizados, 0 omitidos)\n"
                                         : "Importados 2 recordatorios (2 actualizados, 0 omitidos)\n";
        EXPECT_EQ(std::get<Reply>(by_pet).out, summary);
        EXPECT_EQ(by_file.out, summary);
        EXPECT_EQ(by_file.status, EXIT_OK);
    }
    ReminderStore a(dir_.path() / "reminders.json", now_);
    ReminderStore b(other.path() / "reminders.json", now_);
    ASSERT_EQ(a.items.size(), 3u);
    ASSERT_EQ(b.items.size(), 3u);
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        Json x = a.items[i].to_dict(), y = b.items[i].to_dict();
        x.erase("created_at");
        y.erase("created_at");
        EXPECT_EQ(x, y) << i;
    }
    EXPECT_EQ(a.items[2].repeat->dump(), R"({"kind":"weekly","every":1,"weekdays":[0,2]})");

    spit(in, "hola");
    const Reply bad = run_command(args, direct);
    EXPECT_EQ(bad.status, EXIT_FAILED);
    EXPECT_EQ(bad.err, "wobblet import: El archivo no es un calendario iCalendar (.ics) o está incompleto\n");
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
    const auto sent = import->for_pet({"import", "agenda.ics"});
    EXPECT_EQ(sent[1], path_text(fs::absolute("agenda.ics")));
}

} // namespace
} // namespace wobblet::test

#endif
