// The CalDAV sync: at start, every few minutes, 2 s after a change here and on "Sincronizar
// ahora". One at a time; a failure is told once (and its end once), and retried with backoff.
#include <QInputDialog>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QUrl>

#include "app/controller/slime_app.h"
#include "core/reminders/sync_record.h"
#include "ui/reminders_panel.h"
#ifdef WOBBLET_SYNC
#include "platform/secrets.h"
#include "sync/sync_engine.h"
#endif

namespace wobblet {

namespace {

[[maybe_unused]] QString host_of(const std::string& server) {
    return QUrl(QString::fromStdString(server)).host();
}

} // namespace

bool SlimeApp::sync_configured() {
#ifdef WOBBLET_SYNC
    if (!sync_) {
        std::error_code ec;
        if (!fs::exists(caldav_path(), ec))
            return false;
        if (!network_)
            network_ = new QNetworkAccessManager(this);
        sync_ = new SyncEngine(
            *network_, *store, caldav_path(), options_.clock, [this] { store->save(); }, {}, this);
    }
    const SyncRecord* record = sync_->record();
    return record && record->configured();
#else
    return false;
#endif
}

void SlimeApp::start_sync() {
    // Idle without an account: no timer, no engine.
    std::error_code ec;
    if (!fs::exists(caldav_path(), ec) || !sync_configured())
        return;
    if (!sync_timer_) {
        sync_timer_ = timer(DEFAULT_SYNC_MINUTES * 60000, [this] { sync_now(); });
        sync_soon_ = timer(SYNC_AFTER_CHANGE_MS, [this] { sync_now(); });
        sync_soon_->setSingleShot(true);
    }
    sync_timer_->setInterval(sync_->record()->interval_minutes * 60000);
    sync_timer_->start();
    sync_now();
}

void SlimeApp::schedule_sync() {
    if (sync_soon_)
        sync_soon_->start();
}

void SlimeApp::sync_now() {
#ifdef WOBBLET_SYNC
    if (!sync_configured())
        return;
    if (sync_->running() || sync_asking_) {
        sync_again_ = true;
        return;
    }
    const SyncRecord& record = *sync_->record();
    if (sync_password_)
        return sync_with(*sync_password_);
    sync_asking_ = true;
    const QString user = QString::fromStdString(record.user);
    const QString server = QString::fromStdString(record.server);
    secrets::read(
        secrets::key_for(user, server), [this, user, server](secrets::Status status, const QString& p) {
            sync_asking_ = false;
            if (status == secrets::Status::Ok)
                return sync_with(p);
            // No store answers: asked once, kept in memory for this run only.
            bool ok = false;
            const QString typed = QInputDialog::getText(
                nullptr, QStringLiteral("Sincronizar (CalDAV)"),
                QStringLiteral(
                    "Contraseña de %1 en %2\n(no hay almacén de contraseñas: la recuerdo solo hasta que "
                    "cierre el slime)")
                    .arg(user, QUrl(server).host()),
                QLineEdit::Password, QString(), &ok);
            if (!ok || typed.isEmpty())
                return;
            sync_password_ = typed;
            sync_with(typed);
        });
#endif
}

void SlimeApp::sync_with(const QString& password) {
#ifdef WOBBLET_SYNC
    // The file first: a change on disk not read yet is merged, not overwritten.
    if (store->changed_on_disk())
        on_file_changed();
    sync_->start(password, [this](const SyncOutcome& outcome) { sync_done(outcome); });
#else
    (void)password;
#endif
}

void SlimeApp::sync_done(const SyncOutcome& outcome) {
#ifdef WOBBLET_SYNC
    const SyncRecord* record = sync_->record();
    const QString host = record ? host_of(record->server) : QString();
    if (outcome.ok()) {
        if (sync_told_error_ && !quiet())
            say(QStringLiteral("Vuelvo a sincronizar con %1 ✅").arg(host), 5000);
        sync_error_.clear();
        sync_told_error_ = false;
        sync_backoff_minutes_ = 0;
        if (sync_timer_ && record)
            sync_timer_->setInterval(record->interval_minutes * 60000);
    } else {
        sync_error_ = QStringLiteral("No puedo sincronizar con %1: %2").arg(host, outcome.error);
        if (!sync_told_error_)
            say(sync_error_, 7000);
        sync_told_error_ = true;
        // 1, 2, 4 ... 30 minutes, then every 30.
        sync_backoff_minutes_ =
            std::min(SYNC_MAX_BACKOFF_MINUTES, sync_backoff_minutes_ ? sync_backoff_minutes_ * 2 : 1);
        if (sync_timer_)
            sync_timer_->start(sync_backoff_minutes_ * 60000);
        if (outcome.error.contains(QStringLiteral("contraseña")))
            sync_password_.reset();
    }
    for (const QString& text : outcome.restored)
        say(QStringLiteral("«%1» se borró en el servidor, pero lo habías cambiado aquí: lo dejo").arg(text),
            6000);
    // The open panel's rows follow the store by themselves; its sync line is told here.
    if (outcome.received || outcome.removed)
        reminders_changed();
    if (panel_)
        panel_->show_sync_state();
    if (sync_again_) {
        sync_again_ = false;
        sync_now();
    }
#else
    (void)outcome;
#endif
}

QString SlimeApp::sync_state() {
#ifdef WOBBLET_SYNC
    if (!sync_configured())
        return {};
    if (sync_->running())
        return QStringLiteral("Sincronizando…");
    if (!sync_error_.isEmpty())
        return sync_error_;
    const SyncRecord* record = sync_->record();
    if (!record->last_sync)
        return QStringLiteral("Aún sin sincronizar");
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now() - *record->last_sync).count();
    return minutes < 1 ? QStringLiteral("Sincronizado hace un momento")
                       : QStringLiteral("Sincronizado hace %1 min").arg(minutes);
#else
    return {};
#endif
}

} // namespace wobblet
