// The settings dialog's "Sincronizar (CalDAV)" section: finding an account's task lists,
// making one, and keeping the account chosen (caldav.json, and the password in the system's
// store) or forgetting it. The dialog only shows; the rules are here.
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/controller/slime_app.h"
#include "core/reminders/sync_record.h"
#include "ui/settings_dialog.h"
#ifdef WOBBLET_SYNC
#include "platform/secrets.h"
#include "sync/discovery.h"
#include "sync/sync_engine.h"
#endif

namespace wobblet {

namespace {

[[maybe_unused]] QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// How soon a change of the account is tried again while another process syncs.
[[maybe_unused]] constexpr int SYNC_CHANGE_RETRY_MS = 1000;

#ifdef WOBBLET_SYNC
// The address as typed; a bare host name means https.
QUrl server_url(const QString& typed) {
    // Text that already holds "://" keeps the scheme typed, so dav::address_problem judges the
    // address as written.
    const QString text = typed.trimmed();
    return QUrl(text.contains(QStringLiteral("://")) ? text : QStringLiteral("https://") + text);
}

QUrl origin_of(const QUrl& url) {
    QUrl origin = url;
    origin.setPath(QString());
    origin.setQuery(QString());
    origin.setFragment(QString());
    return origin;
}

// One conversation with a server for the dialog: gone once it has answered.
class DavSession : public QObject {
public:
    DavSession(QNetworkAccessManager& network, const QUrl& server, const QString& user,
               const QString& password, const QString& pin, QObject* parent)
        : QObject(parent), client(network, dav::Account{origin_of(server), user, password, pin}),
          discovery(client) {}
    // Must stay declared before discovery, which is built from it: members are made in declaration
    // order and destroyed in reverse.
    dav::Client client;
    dav::Discovery discovery;
};

QString unreachable(const QUrl& server, const QString& error) {
    return QStringLiteral("No puedo conectar con %1: %2").arg(server.host(), error);
}
#endif

} // namespace

void SlimeApp::offer_sync(SettingsDialog& dialog) {
#ifdef WOBBLET_SYNC
    SyncSetupHooks hooks;
    if (sync_configured()) {
        const SyncRecord& r = *sync_->record();
        // The empty third field is the password: the dialog is not handed the kept one, and
        // accept_sync_setup takes an empty one as "keep it" for the same account.
        hooks.current = {qs(r.server),
                         qs(r.user),
                         {},
                         qs(r.collection),
                         qs(r.collection_name),
                         r.interval_minutes,
                         qs(r.pinned_certificate)};
        hooks.state = sync_state();
    }
    hooks.probe = [this](const SyncAccountForm& form, std::function<void(const SyncProbeResult&)> done) {
        probe_sync(form, std::move(done));
    };
    hooks.create = [this](const SyncAccountForm& form, const QString& home,
                          std::function<void(const SyncListEntry&, const QString&)> done) {
        create_sync_list(form, home, std::move(done));
    };
    hooks.accept = [this](const std::optional<SyncAccountForm>& form) { return accept_sync_setup(form); };
    dialog.set_sync_hooks(std::move(hooks));
#else
    (void)dialog;
#endif
}

// Looks in three places in turn: the form, the password remembered for this run, the system's
// store. done may run before this returns or later, with the store's answer, so it must own what
// it uses. An empty string means no password was found.
void SlimeApp::password_for(const SyncAccountForm& form, std::function<void(const QString&)> done) {
#ifdef WOBBLET_SYNC
    if (!form.password.isEmpty())
        return done(form.password);
    // Built from the spelling that accept_sync_setup saves, the trimmed address with its scheme,
    // so a form for the account in use gives the same key.
    const QString key = secrets::key_for(form.user, server_url(form.server).toString());
    if (sync_password_ && sync_password_->key == key)
        return done(sync_password_->password);
    // Only the account in use has one kept.
    const SyncRecord* record = sync_configured() ? sync_->record() : nullptr;
    if (!record || secrets::key_for(qs(record->user), qs(record->server)) != key)
        return done({});
    // If the controller is gone when the store answers, done is dropped: the callers' lambdas use
    // a bare this.
    secrets::read(key,
                  [self = QPointer<SlimeApp>(this), done](secrets::Status status, const QString& password) {
                      if (self)
                          done(status == secrets::Status::Ok ? password : QString());
                  });
#else
    (void)form;
    done({});
#endif
}

// Checks the form, gets the password, then asks the server; whichever step ends it hands over the
// one result. A bad address or a missing user is answered before this returns.
void SlimeApp::probe_sync(const SyncAccountForm& form, std::function<void(const SyncProbeResult&)> done) {
#ifdef WOBBLET_SYNC
    const QUrl server = server_url(form.server);
    SyncProbeResult result;
    if (const QString problem = dav::address_problem(server); !problem.isEmpty())
        result.error = QStringLiteral("La dirección del servidor: %1").arg(problem);
    else if (form.user.isEmpty())
        result.error = QStringLiteral("Falta el usuario.");
    if (!result.error.isEmpty())
        return done(result);
    password_for(form, [this, form, server, done](const QString& password) {
        if (password.isEmpty())
            return done({{}, {}, QStringLiteral("Falta la contraseña."), {}});
        // The pin comes from the form, not from the saved record, so a certificate can be tried
        // before it is kept. The controller as parent frees a session that has not answered by the
        // time it goes.
        auto* session = new DavSession(network(), server, form.user, password, form.pinned_certificate, this);
        session->discovery.find(server, [session, server, done](const std::vector<dav::TaskList>& lists,
                                                                const QUrl& home, const QString& error) {
            SyncProbeResult r;
            for (const dav::TaskList& l : lists)
                r.lists.push_back({l.url.toString(), l.name});
            r.home = home.toString();
            if (!error.isEmpty()) {
                r.error = unreachable(server, error);
                r.fingerprint = session->client.refused_certificate();
            }
            // Not a plain delete: this runs inside a callback of the session's own discovery,
            // which would be destroyed while still on the call stack.
            session->deleteLater();
            done(r);
        });
    });
#else
    (void)form;
    done({{}, {}, QStringLiteral("Este Wobblet se construyó sin sincronización"), {}});
#endif
}

// Checks the form again, as it may differ from the one probed. Failures before the server is asked
// give an empty entry; after that, entry and error arrive together and the error decides.
void SlimeApp::create_sync_list(const SyncAccountForm& form, const QString& home,
                                std::function<void(const SyncListEntry&, const QString&)> done) {
#ifdef WOBBLET_SYNC
    const QUrl server = server_url(form.server);
    if (!dav::address_problem(server).isEmpty() || form.user.isEmpty())
        return done({}, QStringLiteral("pulsa «Probar» primero"));
    password_for(form, [this, form, server, home, done](const QString& password) {
        if (password.isEmpty())
            return done({}, QStringLiteral("falta la contraseña"));
        auto* session = new DavSession(network(), server, form.user, password, form.pinned_certificate, this);
        session->discovery.create(QUrl(home), QLatin1String(SYNC_LIST_NAME),
                                  [session, done](const dav::TaskList& made, const QString& error) {
                                      session->deleteLater();
                                      done({made.url.toString(), made.name}, error);
                                  });
    });
#else
    (void)form;
    (void)home;
    done({}, QStringLiteral("este Wobblet se construyó sin sincronización"));
#endif
}

// Returns the text to show when the form is refused, or an empty string when it is taken. The
// checks come before sync_change_ is set, so a refusal alters nothing. Empty does not mean saved
// yet: apply_sync_change may have to wait for a running sync or another process.
QString SlimeApp::accept_sync_setup(const std::optional<SyncAccountForm>& form) {
#ifdef WOBBLET_SYNC
    const SyncRecord* current = sync_configured() ? sync_->record() : nullptr;
    const QString current_key =
        current ? secrets::key_for(qs(current->user), qs(current->server)) : QString();
    if (!form) {
        if (current) {
            SyncChange change;
            change.forget = true;
            change.forget_key = current_key;
            sync_change_ = std::move(change);
            apply_sync_change();
        }
        return {};
    }
    const QUrl server = server_url(form->server);
    if (const QString problem = dav::address_problem(server); !problem.isEmpty())
        return QStringLiteral("La dirección del servidor: %1").arg(problem);
    if (form->user.isEmpty())
        return QStringLiteral("Falta el usuario.");
    const QUrl list(form->list_url);
    if (form->list_url.isEmpty())
        return QStringLiteral("Pulsa «Probar» y elige una lista de tareas.");
    // Lists come from the server's own origin; one from elsewhere is from an older probe.
    if (!dav::same_origin(list, server))
        return QStringLiteral("Esa lista no es de este servidor: pulsa «Probar» otra vez.");
    const QString key = secrets::key_for(form->user, server.toString());
    // The key covers user and server but not the list. Picking another list with the password left
    // blank is therefore accepted, while a new user or server needs one typed.
    const bool same_account = current && key == current_key;
    if (form->password.isEmpty() && !same_account)
        return QStringLiteral("Falta la contraseña.");
    SyncChange change;
    change.server = server.toString().toStdString();
    change.user = form->user.toStdString();
    change.collection = form->list_url.toStdString();
    change.collection_name = form->list_name.toStdString();
    change.pinned_certificate = normalised_fingerprint(form->pinned_certificate.toStdString());
    // 0 or less becomes 1: the value is multiplied into a timer's period, and a period of 0 would
    // fire without pause.
    change.interval_minutes = std::clamp(form->interval_minutes, 1, MAX_SYNC_MINUTES);
    change.password = form->password;
    if (current && !same_account)
        change.forget_key = current_key;
    // A password typed again counts as a change even if it equals the kept one, so it is stored
    // and tried. With nothing changed the file is left alone and no sync starts.
    const bool unchanged = current && change.password.isEmpty() && current->server == change.server &&
                           current->user == change.user && current->collection == change.collection &&
                           current->collection_name == change.collection_name &&
                           current->pinned_certificate == change.pinned_certificate &&
                           current->interval_minutes == change.interval_minutes;
    if (unchanged)
        return {};
    // Set even when it cannot be applied yet: sync_now sees it and puts new syncs off meanwhile. A
    // newer change replaces one still waiting.
    sync_change_ = std::move(change);
    apply_sync_change();
    return {};
#else
    (void)form;
    return {};
#endif
}

void SlimeApp::apply_sync_change() {
#ifdef WOBBLET_SYNC
    // A sync under way ends first (its end comes back here).
    if (!sync_change_ || syncing())
        return;
    // The same lock a sync takes, so none runs while the file is changed. tryLock(0) does not
    // wait, which would freeze the interface; the destructor gives the lock back on the early
    // returns.
    QLockFile lock(sync_lock_path(caldav_path()));
    if (!lock.tryLock(0)) {
        // Another process syncs: in a moment.
        if (!sync_change_retry_) {
            sync_change_retry_ = timer(SYNC_CHANGE_RETRY_MS, [this] { apply_sync_change(); });
            sync_change_retry_->setSingleShot(true);
        }
        sync_change_retry_->start();
        return;
    }
    // Taken out before anything is written, so that sync_now at the end is not put off by it. A
    // write that fails therefore ends the change instead of repeating it.
    const SyncChange change = std::move(*sync_change_);
    sync_change_.reset();
    try {
        if (change.forget) {
            std::error_code ec;
            // A file already gone is no error here: remove then returns false and leaves ec clear.
            fs::remove(caldav_path(), ec);
            if (ec)
                throw fs::filesystem_error("remove", caldav_path(), ec);
        } else {
            // As the file is now: what a sync agreed since the dialog opened stays.
            SyncRecord record = with_account(load_sync_record(caldav_path(), now()), change.server,
                                             change.user, change.collection, change.collection_name);
            record.pinned_certificate = change.pinned_certificate;
            record.interval_minutes = change.interval_minutes;
            save_sync_record(caldav_path(), record);
        }
    } catch (const std::exception&) {
        // Leaving here skips the password steps below, so the old account's password is not
        // removed for a record that was not saved.
        say(QStringLiteral("No pude guardar caldav.json 😟"), 6000);
        return;
    }
    // Released before the sync below, whose start needs this same lock and would fail.
    lock.unlock();
    // The engine must see the new file before follow_sync_account compares accounts. Without an
    // engine yet, sync_configured makes one there.
    if (sync_)
        sync_->reread();
    if (!change.forget_key.isEmpty())
        secrets::remove(change.forget_key, [](secrets::Status) {});
    if (change.forget) {
        sync_password_.reset();
        follow_sync_account();
        return;
    }
    if (!change.password.isEmpty()) {
        const QString key = secrets::key_for(qs(change.user), qs(change.server));
        // Kept for this run either way; the store keeps it for the next ones.
        sync_password_ = SyncPassword{key, change.password};
        secrets::write(key, change.password, [self = QPointer<SlimeApp>(this)](secrets::Status status) {
            if (self && status != secrets::Status::Ok)
                self->say(QStringLiteral("No hay almacén de contraseñas: recuerdo la tuya solo hasta que me "
                                         "cierres, y te la pediré la próxima vez"),
                          7000);
        });
    }
    // Must come after sync_password_ is set: a changed user, server or list starts a sync from in
    // here, and that looks there first. For the same account it starts none, which leaves the call
    // below.
    follow_sync_account();
    // A new password or a trusted certificate is tried at once.
    if (!syncing())
        sync_now();
#endif
}

} // namespace wobblet
