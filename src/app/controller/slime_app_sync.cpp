// The CalDAV sync: at start, every few minutes, 2 s after a change here, on "Sincronizar
// ahora" and when a command line asks. One at a time; a failure is told once (and its end
// once), and retried with backoff.
#include <QFileSystemWatcher>
#include <QInputDialog>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include "app/cli/cli.h"
#include "app/controller/slime_app.h"
#include "core/reminders/sync_record.h"
#include "ui/reminders_panel.h"
#ifdef WOBBLET_SYNC
#include "platform/secrets.h"
#include "sync/sync_engine.h"
#endif

namespace wobblet {

namespace {

[[maybe_unused]] QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

[[maybe_unused]] std::string host_of(const std::string& server) {
    return QUrl(qs(server)).host().toStdString();
}

#ifdef WOBBLET_SYNC
QString password_key(const SyncRecord& r) {
    return secrets::key_for(qs(r.user), qs(r.server));
}

// What makes an account another one: a new user, server or list starts afresh.
QString account_of(const SyncRecord& r) {
    return password_key(r) + QLatin1Char('\n') + qs(r.collection);
}
#endif

} // namespace

QNetworkAccessManager& SlimeApp::network() {
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    return *network_;
}

bool SlimeApp::sync_configured() {
#ifdef WOBBLET_SYNC
    if (!sync_) {
        std::error_code ec;
        if (!fs::exists(caldav_path(), ec))
            return false;
        sync_ = new SyncEngine(
            network(), *store, caldav_path(), options_.clock, [this] { store->save(); }, {}, this);
    }
    const SyncRecord* record = sync_->record();
    return record && record->configured();
#else
    return false;
#endif
}

bool SlimeApp::syncing() const {
#ifdef WOBBLET_SYNC
    return sync_ && sync_->running();
#else
    return false;
#endif
}

void SlimeApp::start_sync() {
    // The command line may set an account up, or drop it, while the pet runs.
    connect(watcher, &QFileSystemWatcher::directoryChanged, this,
            absorbing([this] { follow_sync_account(); }));
    follow_sync_account();
}

void SlimeApp::follow_sync_account() {
#ifdef WOBBLET_SYNC
    const SyncRecord* record = sync_configured() ? sync_->record() : nullptr;
    const QString account = record ? account_of(*record) : QString();
    const bool changed = account != sync_account_;
    if (changed) {
        sync_account_ = account;
        sync_error_.clear();
        sync_told_error_ = false;
        sync_backoff_minutes_ = 0;
        sync_password_declined_ = false;
        if (sync_password_ && (!record || sync_password_->key != password_key(*record)))
            sync_password_.reset();
    }
    if (!record) {
        if (sync_timer_) {
            sync_timer_->stop();
            sync_soon_->stop();
        }
        return;
    }
    if (!sync_timer_) {
        sync_timer_ = timer(DEFAULT_SYNC_MINUTES * 60000, [this] { sync_now(false); });
        sync_soon_ = timer(SYNC_AFTER_CHANGE_MS, [this] { sync_now(false); });
        sync_soon_->setSingleShot(true);
    }
    // A running timer keeps its time: the folder changes far more often than it fires.
    const int every = (sync_backoff_minutes_ ? sync_backoff_minutes_ : record->interval_minutes) * 60000;
    if (!sync_timer_->isActive() || sync_timer_->interval() != every)
        sync_timer_->start(every);
    if (changed)
        sync_now(false);
#endif
}

void SlimeApp::schedule_sync() {
    if (sync_soon_ && sync_timer_ && sync_timer_->isActive())
        sync_soon_->start();
}

void SlimeApp::sync_now(bool by_user) {
#ifdef WOBBLET_SYNC
    if (!sync_configured()) {
        answer_sync_waiters("la sincronización está desactivada; usa wobblet sync --configurar URL USUARIO");
        return;
    }
    if (sync_->running() || sync_asking_ || sync_change_) {
        sync_again_ = true;
        sync_again_by_user_ = sync_again_by_user_ || by_user;
        return;
    }
    const SyncRecord& record = *sync_->record();
    const QString key = password_key(record);
    if (sync_password_ && sync_password_->key == key)
        return sync_with(sync_password_->password);
    sync_asking_ = true;
    const QString user = qs(record.user);
    const QString host = QUrl(qs(record.server)).host();
    const bool ask = by_user || !sync_password_declined_ || !sync_waiters_.empty();
    secrets::read(key, [self = QPointer<SlimeApp>(this), key, user, host, ask](secrets::Status status,
                                                                               const QString& password) {
        if (!self)
            return;
        self->sync_asking_ = false;
        if (status == secrets::Status::Ok)
            return self->sync_with(password);
        // Asked once; a "no" is not asked again by the timers, only when the user syncs.
        QString typed;
        bool ok = false;
        if (ask) {
            const QString where =
                status == secrets::Status::Missing
                    ? QStringLiteral("(la guardo en el almacén de contraseñas del sistema)")
                    : QStringLiteral(
                          "(no hay almacén de contraseñas: la recuerdo solo hasta que cierre el slime)");
            typed = QInputDialog::getText(nullptr, QStringLiteral("Sincronizar (CalDAV)"),
                                          QStringLiteral("Contraseña de %1 en %2\n%3").arg(user, host, where),
                                          QLineEdit::Password, QString(), &ok);
        }
        if (!self)
            return;
        if (!ok || typed.isEmpty()) {
            self->sync_password_declined_ = true;
            self->answer_sync_waiters("sin la contraseña no puedo sincronizar");
            return;
        }
        self->sync_password_declined_ = false;
        self->sync_password_ = SyncPassword{key, typed};
        if (status == secrets::Status::Missing)
            secrets::write(key, typed, [](secrets::Status) {});
        self->sync_with(typed);
    });
#else
    (void)by_user;
#endif
}

void SlimeApp::sync_with(const QString& password) {
#ifdef WOBBLET_SYNC
    // The file first: a change on disk not read yet is merged, not overwritten. The notice's
    // own check reads the file only when its stamp moved.
    on_file_changed();
    if (!sync_->start(password, [this](const SyncOutcome& outcome) { sync_done(outcome); })) {
        // Another process holds the sync's lock: the next turn tries again.
        answer_sync_waiters("ya hay una sincronización en marcha");
        return;
    }
    for (SyncWaiter& w : sync_waiters_)
        w.started = true;
    if (panel_)
        panel_->refresh_sync_state();
    emit sync_started();
#else
    (void)password;
#endif
}

void SlimeApp::sync_done(const SyncOutcome& outcome) {
#ifdef WOBBLET_SYNC
    const SyncRecord* record = sync_->record();
    const std::string host = record ? host_of(record->server) : std::string();
    if (outcome.ok()) {
        if (sync_told_error_ && !quiet())
            say(QStringLiteral("Vuelvo a sincronizar con %1 ✅").arg(qs(host)), 5000);
        sync_error_.clear();
        sync_told_error_ = false;
        sync_backoff_minutes_ = 0;
        if (sync_timer_ && record)
            sync_timer_->start(record->interval_minutes * 60000);
    } else {
        sync_error_ = QStringLiteral("No puedo sincronizar con %1: %2").arg(qs(host), outcome.error);
        if (!outcome.fingerprint.isEmpty())
            sync_error_ += QStringLiteral(". Si es el de tu servidor, confía en él en Ajustes");
        // Told once, when the pet may speak; the panel shows it meanwhile.
        if (!sync_told_error_ && !quiet()) {
            say(sync_error_, 7000);
            sync_told_error_ = true;
        }
        // 1, 2, 4 ... 30 minutes, then every 30.
        sync_backoff_minutes_ =
            std::min(SYNC_MAX_BACKOFF_MINUTES, sync_backoff_minutes_ ? sync_backoff_minutes_ * 2 : 1);
        if (sync_timer_)
            sync_timer_->start(sync_backoff_minutes_ * 60000);
        if (outcome.error.contains(QStringLiteral("contraseña")))
            sync_password_.reset();
    }
    answer_sync_waiters([&] { return encode_reply(command_reply("sync", sync_reply(outcome, host))); }, true);
    for (const QString& text : outcome.restored)
        say(QStringLiteral("«%1» se borró en el servidor, pero lo habías cambiado aquí: lo dejo").arg(text),
            6000);
    // The open panel's rows follow the store by themselves; its sync line is told here.
    if (outcome.received || outcome.removed)
        reminders_changed();
    if (panel_)
        panel_->refresh_sync_state();
    emit sync_finished(outcome.ok());
    // What the dialog changed waited for this sync to end.
    if (sync_change_)
        apply_sync_change();
    if (sync_again_) {
        const bool by_user = sync_again_by_user_;
        sync_again_ = sync_again_by_user_ = false;
        sync_now(by_user);
    }
#else
    (void)outcome;
#endif
}

void SlimeApp::answer_sync_waiters(const std::function<std::string()>& reply, bool started) {
    std::vector<SyncWaiter> answered;
    for (auto it = sync_waiters_.begin(); it != sync_waiters_.end();) {
        if (it->started == started) {
            answered.push_back(std::move(*it));
            it = sync_waiters_.erase(it);
        } else {
            ++it;
        }
    }
    if (answered.empty())
        return;
    const std::string text = reply();
    for (SyncWaiter& w : answered)
        w.reply(text);
}

void SlimeApp::answer_sync_waiters(const std::string& error) {
    answer_sync_waiters(
        [&] {
            return encode_reply(command_reply("sync", Reply{EXIT_FAILED, {}, error}));
        },
        false);
}

void SlimeApp::take_request(const std::vector<std::string>& args,
                            std::function<void(const std::string&)> reply) {
#ifdef WOBBLET_SYNC
    // `wobblet sync` itself is answered once the sync it asked for has ended.
    for (const CliCommand& command : cli_commands()) {
        if (args.empty() || args[0] != command.name || !command.asks_pet)
            continue;
        auto parsed = parse_args(std::span(args).subspan(1), command.options);
        if (const auto* a = std::get_if<ParsedArgs>(&parsed); a && !a->help && command.asks_pet(*a)) {
            sync_waiters_.push_back({std::move(reply), false});
            sync_now();
            return;
        }
    }
#endif
    // A calendar's import, too, is answered once it has been read.
    run_request(args, [reply = std::move(reply)](std::string answer) { reply(answer); });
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
