// `wobblet sync`: the CalDAV sync from the command line. While a pet runs, a plain `wobblet
// sync` is the pet's (cli.cpp sends it there), so only one store of reminders is written;
// this process syncs itself only without one. Changes of the account hold the sync's lock, so
// they never land in the middle of a sync, here or in the pet.
#include <iostream>

#include <QEventLoop>
#include <QLockFile>
#include <QNetworkAccessManager>

#include "app/cli/cli.h"
#include "core/reminders/sync_record.h"
#ifdef WOBBLET_SYNC
#include "platform/secrets.h"
#include "sync/discovery.h"
#include "sync/sync_engine.h"
#endif

namespace wobblet {

namespace {

// How long a change of the account waits for a sync under way to end.
constexpr int ACCOUNT_LOCK_WAIT_MS = 60000;

[[maybe_unused]] Reply failure(std::string message) {
    return {EXIT_FAILED, {}, std::move(message)};
}

// Keeps only the host for messages, without scheme, port or path. Builds without WOBBLET_SYNC do
// not call it, hence maybe_unused.
[[maybe_unused]] std::string host_of(const std::string& server) {
    return QUrl(QString::fromStdString(server)).host().toStdString();
}

// "AB:CD:…", as the refusal shows it.
[[maybe_unused]] std::string shown_fingerprint(const std::string& hex) {
    std::string out;
    // Takes the digits two by two: "abcdef" gives "AB:CD:EF". An empty string gives an empty one,
    // and a lone last digit is left out.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (i)
            out += ':';
        out += char(std::toupper(static_cast<unsigned char>(hex[i])));
        out += char(std::toupper(static_cast<unsigned char>(hex[i + 1])));
    }
    return out;
}

#ifdef WOBBLET_SYNC
// Runs an asynchronous operation to its end on this thread. `start` gets a callback that it must
// see called once the work is over, or this never returns. The callback refers to locals of this
// function, so it must not be called after the return.
template <typename Start> void wait(Start start) {
    QEventLoop loop;
    bool finished = false;
    start([&] {
        finished = true;
        loop.quit();
    });
    // The work may end inside start(). A quit() before exec() has no effect, so entering the loop
    // then would wait for ever.
    if (!finished)
        loop.exec();
}

// Held while caldav.json changes; false when a sync did not end in time.
bool lock_account(QLockFile& lock) {
    return lock.tryLock(ACCOUNT_LOCK_WAIT_MS);
}

Reply busy() {
    return failure("hay una sincronización en marcha; prueba otra vez en un momento");
}

std::string describe_state(const std::optional<SyncRecord>& record, LocalDateTime now) {
    if (!record || !record->configured())
        return "La sincronización está desactivada.\n";
    std::string out = "Servidor: " + record->server + "\nUsuario: " + record->user +
                      "\nLista: " + record->collection_name + "\nCada " +
                      std::to_string(record->interval_minutes) + " min\n";
    if (!record->pinned_certificate.empty())
        out += "Certificado de confianza: SHA-256 " + shown_fingerprint(record->pinned_certificate) + "\n";
    // Only tasks with a base are counted; the record may hold others without one.
    std::size_t tasks = 0;
    for (const SyncedTask& t : record->tasks)
        tasks += t.base ? 1 : 0;
    out += "Tareas sincronizadas: " + std::to_string(tasks) + "\n";
    if (record->last_sync) {
        // Whole minutes, rounded down: 119 seconds show as 1 min. If the clock was set back the
        // difference is negative, and the max below shows 0.
        const auto minutes =
            std::chrono::duration_cast<std::chrono::minutes>(now - *record->last_sync).count();
        out += "Última sincronización: hace " + std::to_string(std::max<long long>(0, minutes)) + " min (" +
               to_iso(*record->last_sync) + ")\n";
    } else {
        out += "Aún no se ha sincronizado.\n";
    }
    return out;
}

// The fingerprint --confiar gives, or an error.
std::variant<std::string, Reply> trusted(const ParsedArgs& args) {
    // Three results: an empty string when the option is absent, the normalised fingerprint when it
    // is good, and a ready usage reply when it is not. An empty string therefore means "none
    // given" and never "wrong".
    const auto text = args.value("--confiar");
    if (!text)
        return std::string();
    std::string pin = normalised_fingerprint(*text);
    if (pin.empty())
        return Reply{
            EXIT_USAGE, {}, "--confiar necesita la huella SHA-256 del certificado (64 cifras hexadecimales)"};
    return pin;
}

// A failure naming the server; a refused certificate says how to trust it.
Reply refused(const std::string& host, const QString& error, const QString& fingerprint,
              const std::string& how_to_trust) {
    // `how_to_trust` is the start of the advice, and --confiar with the fingerprint is added to
    // it. An empty fingerprint means there is no refused certificate to show, so no advice is
    // given.
    std::string message = "No puedo sincronizar con " + host + ": " + error.toStdString();
    if (!fingerprint.isEmpty())
        message += "\nSi es el certificado de tu servidor, " + how_to_trust + " --confiar " +
                   fingerprint.toStdString();
    return failure(message);
}

// Checks the arguments, reads the password, looks for the lists on the server and only then
// writes. Each failure up to the choice of the list, or a lock not obtained, leaves the former
// account and its password as they were.
Reply configure(const ParsedArgs& args, LocalDateTime now) {
    if (args.positional.size() != 2)
        return {EXIT_USAGE, {}, "--configurar necesita URL y USUARIO"};
    const QUrl server(QString::fromStdString(args.positional[0]));
    const QString user = QString::fromStdString(args.positional[1]);
    // An empty problem means that the address will do. This and the fingerprint are checked before
    // waiting for the password on standard input.
    if (const QString problem = dav::address_problem(server); !problem.isEmpty())
        return failure(problem.toStdString());
    auto pin = trusted(args);
    if (auto* usage = std::get_if<Reply>(&pin))
        return *usage;
    std::string password;
    // Takes one line. Input with Windows line ends leaves a '\r' after getline, which would
    // otherwise become part of the password.
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty())
        return failure("escribe la contraseña en la entrada estándar");
    // The account as it was before, needed twice: for its pinned certificate here and, after the
    // save, to find the password to remove.
    const auto old = load_sync_record(caldav_path(), now);
    QUrl origin = server;
    origin.setPath(QString());
    // A certificate trusted before for this same server stays trusted.
    std::string pinned = std::get<std::string>(pin);
    // A fingerprint given with --confiar wins over the old one. A server of another origin does
    // not inherit the old pin.
    if (pinned.empty() && old && dav::same_origin(QUrl(QString::fromStdString(old->server)), server))
        pinned = old->pinned_certificate;
    QNetworkAccessManager network;
    dav::Client client(network,
                       {origin, user, QString::fromStdString(password), QString::fromStdString(pinned)});
    dav::Discovery discovery(client);
    std::vector<dav::TaskList> lists;
    QString error;
    // The callback writes to the locals above, which outlive it because wait() returns only when
    // it has run. `finished` is captured by copy, as the parameter is gone once this lambda
    // returns.
    wait([&](auto finished) {
        discovery.find(server, [&, finished](const auto& found, const QUrl&, const QString& e) {
            lists = found;
            error = e;
            finished();
        });
    });
    const std::string host = server.host().toStdString();
    if (!error.isEmpty())
        return refused(host, error, client.refused_certificate(), "repite la orden con");
    const auto wanted = args.value("--lista");
    // Points into `lists`, which must stay unchanged while this is in use. With --lista the name
    // has to match exactly; without it a list is chosen only if it is the only one.
    const dav::TaskList* chosen = nullptr;
    std::string names;
    for (const auto& l : lists) {
        names += "\n  " + l.name.toStdString();
        if (wanted ? l.name.toStdString() == *wanted : lists.size() == 1)
            chosen = &l;
    }
    // Tested first, because with no lists the message below would speak of several.
    if (lists.empty())
        return failure("la cuenta no tiene listas de tareas; crea una en el servidor o desde los ajustes");
    if (!chosen)
        return failure(
            std::string(wanted ? "no hay ninguna lista con ese nombre" : "la cuenta tiene varias listas") +
            "; elige una con --lista:" + names);
    // Taken only now, so that the lock is not held while the password is typed or the server is
    // asked. It covers the reading and the saving of the record.
    QLockFile lock(sync_lock_path(caldav_path()));
    if (!lock_account(lock))
        return busy();
    // Read again under the lock: a sync may have ended meanwhile. The same account and list as
    // before keep what was agreed with it.
    SyncRecord record =
        with_account(load_sync_record(caldav_path(), now), server.toString().toStdString(),
                     user.toStdString(), chosen->url.toString().toStdString(), chosen->name.toStdString());
    // Set after with_account, so the certificate decided above replaces whatever the earlier
    // record had, even when it is empty.
    record.pinned_certificate = pinned;
    save_sync_record(caldav_path(), record);
    lock.unlock();
    // Another account's password is not kept any longer.
    if (old && old->configured()) {
        const QString before =
            secrets::key_for(QString::fromStdString(old->user), QString::fromStdString(old->server));
        // The key is made of user and server. If it has not changed, the entry stays and is
        // overwritten below.
        if (before != secrets::key_for(user, server.toString()))
            secrets::remove_now(before);
    }
    std::string out = "Sincronizo la lista «" + record.collection_name + "» de " + host + "\n";
    if (!pinned.empty())
        out += "Confío en su certificado SHA-256 " + shown_fingerprint(pinned) + "\n";
    // A password that cannot be stored is not a failure: the account is already saved, so the
    // command ends with EXIT_OK and adds a notice.
    if (secrets::write_now(secrets::key_for(user, server.toString()), QString::fromStdString(password)) !=
        secrets::Status::Ok)
        out += "Aviso: no hay almacén de contraseñas; el slime te la pedirá una vez cada vez que arranque\n";
    return {EXIT_OK, out, {}};
}

// Pins a certificate for the account already set up. run_sync calls it only when --confiar is
// present, so the pin is not empty past the check.
Reply trust(const ParsedArgs& args, LocalDateTime now) {
    auto pin = trusted(args);
    if (auto* usage = std::get_if<Reply>(&pin))
        return *usage;
    // Locked before the record is read: a sync that saved between the reading and the saving here
    // would have its changes overwritten.
    QLockFile lock(sync_lock_path(caldav_path()));
    if (!lock_account(lock))
        return busy();
    auto record = load_sync_record(caldav_path(), now);
    if (!record || !record->configured())
        return failure("la sincronización está desactivada; usa wobblet sync --configurar URL USUARIO");
    record->pinned_certificate = std::get<std::string>(pin);
    save_sync_record(caldav_path(), *record);
    return {EXIT_OK,
            "Confío en el certificado SHA-256 " + shown_fingerprint(record->pinned_certificate) + " de " +
                host_of(record->server) + "\n",
            {}};
}

Reply disable(LocalDateTime now) {
    QLockFile lock(sync_lock_path(caldav_path()));
    if (!lock_account(lock))
        return busy();
    // Read before the file is removed, because the user and server in it give the key of the
    // stored password.
    auto record = load_sync_record(caldav_path(), now);
    std::error_code ec;
    fs::remove(caldav_path(), ec);
    lock.unlock();
    if (record)
        secrets::remove_now(
            secrets::key_for(QString::fromStdString(record->user), QString::fromStdString(record->server)));
    return {EXIT_OK, "Sincronización desactivada; los recordatorios siguen como estaban.\n", {}};
}

// Syncs in this process, with a store of its own loaded from reminders.json and not the one behind
// ReminderActions. The engine saves that store through the callback it is given.
Reply sync_now(Clock clock) {
    const LocalDateTime now = clock();
    auto record = load_sync_record(caldav_path(), now);
    if (!record || !record->configured())
        return failure("la sincronización está desactivada; usa wobblet sync --configurar URL USUARIO");
    QString password;
    // Does not ask for the password: without one in the system's store the command ends here,
    // before any network use.
    if (secrets::read_now(
            secrets::key_for(QString::fromStdString(record->user), QString::fromStdString(record->server)),
            password) != secrets::Status::Ok)
        return failure("no encuentro la contraseña en el almacén del sistema; vuelve a configurar la cuenta");
    ReminderStore store(reminders_path(), now);
    QNetworkAccessManager network;
    SyncEngine engine(network, store, caldav_path(), clock, [&store] { store.save(); });
    SyncOutcome outcome;
    // Tells a sync that failed from one that never began, which has no outcome to report.
    bool started = false;
    wait([&](auto finished) {
        started = engine.start(password, [&, finished](const SyncOutcome& o) {
            outcome = o;
            finished();
        });
        // A sync that did not start will not call back, so wait() has to be released here.
        if (!started)
            finished();
    });
    if (!started)
        return failure("ya hay una sincronización en marcha");
    return sync_reply(outcome, host_of(record->server));
}
#endif

} // namespace

// True for a plain `wobblet sync`. Options that need another one, such as --lista alone, also give
// false, so run_sync gets to refuse them.
bool sync_asks_pet(const ParsedArgs& args) {
    // Only the sync itself: the rest reads or sets up the account.
    return args.positional.empty() && !args.has("--estado") && !args.has("--configurar") &&
           !args.has("--desactivar") && !args.has("--confiar") && !args.has("--lista");
}

#ifdef WOBBLET_SYNC
// Restored tasks are told one per line after the summary and do not make the command fail.
Reply sync_reply(const SyncOutcome& outcome, const std::string& host) {
    if (!outcome.ok())
        return refused(host, outcome.error, outcome.fingerprint, "confía en él con: wobblet sync");
    std::string out = outcome.summary().toStdString() + "\n";
    for (const QString& text : outcome.restored)
        out += "«" + text.toStdString() +
               "» se borró en el servidor, pero lo habías cambiado aquí: lo he vuelto a poner\n";
    return {EXIT_OK, out, {}};
}
#endif

Reply run_sync(const ParsedArgs& args, ReminderActions& actions) {
#ifdef WOBBLET_SYNC
    // At most one mode may be given. With none, --confiar alone pins a certificate, and no option
    // at all runs a sync.
    const int modes =
        int(args.has("--estado")) + int(args.has("--configurar")) + int(args.has("--desactivar"));
    if (modes > 1)
        return {EXIT_USAGE, {}, "usa solo una de --estado, --configurar y --desactivar"};
    if (args.has("--lista") && !args.has("--configurar"))
        return {EXIT_USAGE, {}, "--lista va con --configurar"};
    if (args.has("--confiar") && (args.has("--estado") || args.has("--desactivar")))
        return {EXIT_USAGE, {}, "--confiar va solo o con --configurar"};
    // Comes before the checks on positional arguments and --confiar, because this is the one mode
    // that takes URL and USUARIO and it handles --confiar itself.
    if (args.has("--configurar"))
        return configure(args, actions.now());
    if (!args.positional.empty())
        return {EXIT_USAGE, {}, "sobran argumentos"};
    if (args.has("--confiar"))
        return trust(args, actions.now());
    if (args.has("--estado"))
        return {EXIT_OK, describe_state(load_sync_record(caldav_path(), actions.now()), actions.now()), {}};
    if (args.has("--desactivar"))
        return disable(actions.now());
    // The clock refers to `actions`, which outlives it because sync_now returns only when the sync
    // is over.
    return sync_now([&actions] { return actions.now(); });
#else
    (void)args;
    (void)actions;
    // Without the sync built in, every form of the command gets this same answer, whatever its
    // options.
    return failure("este Wobblet se construyó sin sincronización (libical)");
#endif
}

} // namespace wobblet
