// Calendar files: the panel's import and export, and the watched calendar whose events are
// kept as reminders. Built without libical, the panel offers neither and nothing is watched.
#include <QCheckBox>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/controller/slime_app.h"
#include "core/base/crypto.h"
#include "core/reminders/calendar_setting.h"
#include "ui/reminders_panel.h"
#include "ui/settings_dialog.h"
#ifdef WOBBLET_CALENDAR
#include "app/controller/calendar_reader.h"
#include "core/reminders/calendar.h"
#endif

namespace wobblet {

namespace {

fs::path path_of(const QString& path) {
    return fs::path(path.toStdU16String());
}

[[maybe_unused]] QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

bool SlimeApp::has_calendar() {
#ifdef WOBBLET_CALENDAR
    return true;
#else
    return false;
#endif
}

void SlimeApp::offer_calendar(RemindersPanel& panel) {
    if (!has_calendar())
        return;
    panel.set_calendar_hooks({[this](const QString& path) { return import_calendar_file(path_of(path)); },
                              [this](const QString& path) { return export_calendar_file(path_of(path)); }});
}

void SlimeApp::offer_calendar(SettingsDialog& dialog) {
    if (has_calendar())
        return;
    dialog.calendar_enabled->hide();
    dialog.calendar_path->hide();
    dialog.calendar_choose->hide();
}

// One calendar to read, and what to do with what was read.
struct SlimeApp::CalendarTurn {
#ifdef WOBBLET_CALENDAR
    CalendarReader::Job job;
    bool again = false; // the watched file: read even when its text did not change
    std::function<void(CalendarReader::Result)> done;
#endif
};

bool SlimeApp::reading_calendar() const {
    return !calendar_turns_.empty();
}

void SlimeApp::stop_reading_calendars() {
    // Its thread stops within a step of libical; what it would have handed over goes with it.
    calendar_turns_.clear();
#ifdef WOBBLET_CALENDAR
    delete calendar_reader_;
#endif
    calendar_reader_ = nullptr;
}

void SlimeApp::take_calendar_turn(std::shared_ptr<CalendarTurn> turn) {
    calendar_turns_.push_back(std::move(turn));
    if (calendar_turns_.size() == 1)
        next_calendar_turn();
}

void SlimeApp::next_calendar_turn() {
#ifdef WOBBLET_CALENDAR
    if (calendar_turns_.empty())
        return;
    if (!calendar_reader_)
        calendar_reader_ = new CalendarReader(options_.calendar_limits, options_.calendar_work, this);
    std::shared_ptr<CalendarTurn> turn = calendar_turns_.front();
    turn->job.now = now();
    // The text read last, as it stands when this reading starts.
    if (turn->job.source == CalendarSource::Watched && !turn->again)
        turn->job.unless_digest = calendar_digest_;
    calendar_reader_->start(turn->job, [this, turn](CalendarReader::Result result) {
        // Its turn is over before what was read is used: a new reading asked for by its
        // use (a setting changed) waits behind the ones already waiting.
        if (!calendar_turns_.empty() && calendar_turns_.front() == turn)
            calendar_turns_.erase(calendar_turns_.begin());
        turn->done(std::move(result));
        next_calendar_turn();
    });
#endif
}

void SlimeApp::import_calendar_async(const fs::path& path, std::function<void(CalendarImported)> done) {
#ifdef WOBBLET_CALENDAR
    for (const auto& waiting : calendar_turns_)
        if (waiting->job.source == CalendarSource::Import) {
            done({false, true, "Ya estoy importando un calendario; prueba otra vez cuando acabe"});
            return;
        }
    auto turn = std::make_shared<CalendarTurn>();
    turn->job.path = path;
    turn->job.source = CalendarSource::Import;
    turn->done = [this, done = std::move(done)](CalendarReader::Result result) {
        if (!result.read) {
            done({false, true, result.error});
            return;
        }
        CalendarSummary summary;
        // The reminders as they are now: the reading ran beside whatever changed meanwhile.
        write_reminders([&] {
            summary = merge_calendar(store->items, *result.read, now(), CalendarSource::Import, false);
            if (summary.changed)
                store->save();
        });
        reminders_changed();
        done({true, !store->unsaved(), summary.text()});
    };
    take_calendar_turn(std::move(turn));
#else
    (void)path;
    done({false, true, "Este Wobblet no trae calendarios"});
#endif
}

QString SlimeApp::import_calendar_file(const fs::path& path) {
    // What to show now: the waiting line, or what refused the import at once.
    struct Shown {
        bool later = false;
        QString now;
    };
    auto shown = std::make_shared<Shown>();
    import_calendar_async(path, [this, shown](CalendarImported imported) {
        QString text = qs(imported.text);
        if (!imported.saved)
            text += QStringLiteral("\nNo pude guardar los recordatorios 😟");
        if (!shown->later) {
            shown->now = text;
            return;
        }
        if (panel_) {
            panel_->calendar_result->setText(text);
            panel_->calendar_result->show();
        }
    });
    shown->later = true;
    return shown->now.isEmpty() ? QStringLiteral("Leyendo el calendario…") : shown->now;
}

QString SlimeApp::export_calendar_file(const fs::path& path) {
#ifdef WOBBLET_CALENDAR
    std::size_t pending = store->pending().size();
    if (is_data_file(path))
        return qs(export_refused_text(path_text(path)));
    try {
        write_text_atomic(path, write_calendar(store->items, now()));
    } catch (const std::exception&) {
        return QStringLiteral("No pude escribir %1").arg(qs(path_text(path)));
    }
    return qs(exported_text(pending, path_text(path)));
#else
    (void)path;
    return QStringLiteral("Este Wobblet no trae calendarios");
#endif
}

void SlimeApp::watch_calendar() {
    const std::string wanted = has_calendar() ? calendar_file(settings) : std::string();
    if (wanted == calendar_watched_ && calendar_watcher_)
        return;
    delete calendar_watcher_;
    calendar_watcher_ = nullptr;
    calendar_watched_ = wanted;
    calendar_digest_.clear();
    told_calendar_bad_ = false;
    if (wanted.empty()) {
        delete calendar_timer_;
        calendar_timer_ = nullptr;
        return;
    }
    calendar_watcher_ = new QFileSystemWatcher(this);
    // The folder too: programs that save through a rename make the watcher lose the file.
    const fs::path file = path_of(QString::fromStdString(wanted));
    calendar_watcher_->addPath(QString::fromStdU16String(file.parent_path().u16string()));
    if (std::error_code ec; fs::exists(file, ec))
        calendar_watcher_->addPath(QString::fromStdU16String(file.u16string()));
    connect(calendar_watcher_, &QFileSystemWatcher::fileChanged, this,
            absorbing([this] { sync_calendar(); }));
    connect(calendar_watcher_, &QFileSystemWatcher::directoryChanged, this,
            absorbing([this] { sync_calendar(); }));
    // Rules we cannot hold come as their next occurrence: once that has gone by, the next
    // one comes with the next reading even when the file stays the same.
    if (!calendar_timer_) {
        calendar_timer_ = timer(CALENDAR_RESYNC_MS, [this] { sync_calendar(true); });
        calendar_timer_->start();
    }
    sync_calendar(true);
}

void SlimeApp::sync_calendar(bool again) {
#ifdef WOBBLET_CALENDAR
    if (calendar_watched_.empty() || !calendar_watcher_)
        return;
    const fs::path file = path_of(QString::fromStdString(calendar_watched_));
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    const QString name = QString::fromStdU16String(file.u16string());
    if (exists && !calendar_watcher_->files().contains(name))
        calendar_watcher_->addPath(name);
    // A file that is gone (or on its way to being replaced) changes nothing.
    if (!exists)
        return;
    // A reading of this file that has not started yet reads the newest text anyway.
    for (std::size_t i = 1; i < calendar_turns_.size(); ++i)
        if (calendar_turns_[i]->job.source == CalendarSource::Watched &&
            calendar_turns_[i]->job.path == file) {
            calendar_turns_[i]->again = calendar_turns_[i]->again || again;
            return;
        }
    auto turn = std::make_shared<CalendarTurn>();
    turn->job.path = file;
    turn->job.source = CalendarSource::Watched;
    turn->again = again;
    const std::string watched = calendar_watched_;
    turn->done = [this, watched, file](CalendarReader::Result result) {
        // The setting moved on to another file (or off) while this one was read.
        if (watched != calendar_watched_ || !calendar_watcher_ || result.missing || result.unchanged)
            return;
        if (!result.read) {
            // Said once until the file reads well again; what it made stays as it was.
            if (!told_calendar_bad_)
                say(QStringLiteral("Tu calendario %1 tiene un error; sigo con lo que tenía")
                        .arg(QString::fromStdU16String(file.filename().u16string())),
                    6000);
            told_calendar_bad_ = true;
            calendar_digest_ = result.digest;
            return;
        }
        told_calendar_bad_ = false;
        calendar_digest_ = result.digest;
        bool changed = false;
        write_reminders([&] {
            CalendarSummary summary =
                merge_calendar(store->items, *result.read, now(), CalendarSource::Watched, true);
            changed = summary.changed;
            if (changed)
                store->save();
        });
        if (changed) {
            // A reminder the file took away takes its bubble with it at the next tick.
            refresh_hud();
        }
    };
    take_calendar_turn(std::move(turn));
#else
    (void)again;
#endif
}

} // namespace wobblet
