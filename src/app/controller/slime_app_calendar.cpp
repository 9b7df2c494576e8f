// Calendar files: the panel's import and export, and the watched calendar whose events are
// kept as reminders. Built without libical, the panel offers neither and nothing is watched.
#include <QCheckBox>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QPushButton>

#include "app/controller/slime_app.h"
#include "core/reminders/calendar_setting.h"
#include "core/base/crypto.h"
#include "ui/reminders_panel.h"
#include "ui/settings_dialog.h"
#ifdef WOBBLET_CALENDAR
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

std::string SlimeApp::import_calendar_text(const std::string& text) {
#ifdef WOBBLET_CALENDAR
    CalendarRead read = read_calendar(text, now(), CalendarSource::Import);
    CalendarSummary summary;
    write_reminders([&] {
        summary = merge_calendar(store->items, read, now(), CalendarSource::Import, false);
        if (summary.changed)
            store->save();
    });
    after_change();
    return summary.text();
#else
    (void)text;
    throw std::runtime_error("Este Wobblet no trae calendarios");
#endif
}

QString SlimeApp::import_calendar_file(const fs::path& path) {
#ifdef WOBBLET_CALENDAR
    try {
        QString text = qs(import_calendar_text(read_calendar_file(path)));
        if (store->unsaved())
            text += QStringLiteral("\nNo pude guardar los recordatorios 😟");
        return text;
    } catch (const CalendarError& e) {
        return QString::fromUtf8(e.what());
    }
#else
    (void)path;
    return QStringLiteral("Este Wobblet no trae calendarios");
#endif
}

QString SlimeApp::export_calendar_file(const fs::path& path) {
#ifdef WOBBLET_CALENDAR
    std::size_t pending = store->pending().size();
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
    auto text = exists ? read_all(file) : std::nullopt;
    if (!text)
        return;
    const std::string digest = sha1_hex(*text);
    if (!again && digest == calendar_digest_)
        return;
    CalendarRead read;
    try {
        read = read_calendar(*text, now(), CalendarSource::Watched);
    } catch (const CalendarError&) {
        // Said once until the file reads well again; what it made stays as it was.
        if (!told_calendar_bad_)
            say(QStringLiteral("Tu calendario %1 tiene un error; sigo con lo que tenía")
                    .arg(QString::fromStdU16String(file.filename().u16string())),
                6000);
        told_calendar_bad_ = true;
        calendar_digest_ = digest;
        return;
    }
    told_calendar_bad_ = false;
    calendar_digest_ = digest;
    bool changed = false;
    write_reminders([&] {
        CalendarSummary summary = merge_calendar(store->items, read, now(), CalendarSource::Watched, true);
        changed = summary.changed;
        if (changed)
            store->save();
    });
    if (changed) {
        // A reminder the file took away takes its bubble with it at the next tick.
        refresh_hud();
    }
#else
    (void)again;
#endif
}

} // namespace wobblet
