// `wobblet sync`: the CalDAV sync from the command line, in this process. A running pet reads
// what it changed from the files; the two never sync at the same time (the sync's lock).
#include <iostream>

#include <QEventLoop>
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

[[maybe_unused]] Reply failure(std::string message) {
    return {EXIT_FAILED, {}, std::move(message)};
}

[[maybe_unused]] std::string host_of(const std::string& server) {
    return QUrl(QString::fromStdString(server)).host().toStdString();
}

#ifdef WOBBLET_SYNC
template <typename Start> void wait(Start start) {
    QEventLoop loop;
    bool finished = false;
    start([&] {
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
}

std::string describe_state(const std::optional<SyncRecord>& record, LocalDateTime now) {
    if (!record || !record->configured())
        return "La sincronización está desactivada.\n";
    std::string out = "Servidor: " + record->server + "\nUsuario: " + record->user +
                      "\nLista: " + record->collection_name + "\nCada " +
                      std::to_string(record->interval_minutes) + " min\n";
    std::size_t tasks = 0;
    for (const SyncedTask& t : record->tasks)
        tasks += t.base ? 1 : 0;
    out += "Tareas sincronizadas: " + std::to_string(tasks) + "\n";
    if (record->last_sync) {
        const auto minutes =
            std::chrono::duration_cast<std::chrono::minutes>(now - *record->last_sync).count();
        out += "Última sincronización: hace " + std::to_string(std::max<long long>(0, minutes)) + " min (" +
               to_iso(*record->last_sync) + ")\n";
    } else {
        out += "Aún no se ha sincronizado.\n";
    }
    return out;
}

Reply configure(const ParsedArgs& args, LocalDateTime now) {
    if (args.positional.size() != 2)
        return {EXIT_USAGE, {}, "--configurar necesita URL y USUARIO"};
    const QUrl server(QString::fromStdString(args.positional[0]));
    const QString user = QString::fromStdString(args.positional[1]);
    if (const QString problem = dav::address_problem(server); !problem.isEmpty())
        return failure(problem.toStdString());
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty())
        return failure("escribe la contraseña en la entrada estándar");
    QNetworkAccessManager network;
    QUrl origin = server;
    origin.setPath(QString());
    dav::Client client(network, {origin, user, QString::fromStdString(password), {}});
    dav::Discovery discovery(client);
    std::vector<dav::TaskList> lists;
    QString error;
    wait([&](auto finished) {
        discovery.find(server, [&, finished](const auto& found, const QUrl&, const QString& e) {
            lists = found;
            error = e;
            finished();
        });
    });
    const std::string host = server.host().toStdString();
    if (!error.isEmpty())
        return failure("No puedo sincronizar con " + host + ": " + error.toStdString());
    const auto wanted = args.value("--lista");
    const dav::TaskList* chosen = nullptr;
    std::string names;
    for (const auto& l : lists) {
        names += "\n  " + l.name.toStdString();
        if (wanted ? l.name.toStdString() == *wanted : lists.size() == 1)
            chosen = &l;
    }
    if (lists.empty())
        return failure("la cuenta no tiene listas de tareas; crea una en el servidor o desde los ajustes");
    if (!chosen)
        return failure(
            std::string(wanted ? "no hay ninguna lista con ese nombre" : "la cuenta tiene varias listas") +
            "; elige una con --lista:" + names);
    SyncRecord record;
    record.server = server.toString().toStdString();
    record.user = user.toStdString();
    record.collection = chosen->url.toString().toStdString();
    record.collection_name = chosen->name.toStdString();
    // The same account and list as before keeps what was agreed with it.
    if (auto old = load_sync_record(caldav_path(), now);
        old && old->collection == record.collection && old->user == record.user)
        record = *old;
    save_sync_record(caldav_path(), record);
    std::string out = "Sincronizo la lista «" + record.collection_name + "» de " + host + "\n";
    if (secrets::write_now(secrets::key_for(user, server.toString()), QString::fromStdString(password)) !=
        secrets::Status::Ok)
        out += "Aviso: no hay almacén de contraseñas; el slime te la pedirá una vez cada vez que arranque\n";
    return {EXIT_OK, out, {}};
}

Reply disable(LocalDateTime now) {
    auto record = load_sync_record(caldav_path(), now);
    if (record)
        secrets::remove_now(
            secrets::key_for(QString::fromStdString(record->user), QString::fromStdString(record->server)));
    std::error_code ec;
    fs::remove(caldav_path(), ec);
    return {EXIT_OK, "Sincronización desactivada; los recordatorios siguen como estaban.\n", {}};
}

Reply sync_now(Clock clock) {
    const LocalDateTime now = clock();
    auto record = load_sync_record(caldav_path(), now);
    if (!record || !record->configured())
        return failure("la sincronización está desactivada; usa wobblet sync --configurar URL USUARIO");
    QString password;
    if (secrets::read_now(
            secrets::key_for(QString::fromStdString(record->user), QString::fromStdString(record->server)),
            password) != secrets::Status::Ok)
        return failure("no encuentro la contraseña en el almacén del sistema; vuelve a configurar la cuenta");
    ReminderStore store(reminders_path(), now);
    QNetworkAccessManager network;
    SyncEngine engine(network, store, caldav_path(), clock, [&store] { store.save(); });
    SyncOutcome outcome;
    bool started = false;
    wait([&](auto finished) {
        started = engine.start(password, [&, finished](const SyncOutcome& o) {
            outcome = o;
            finished();
        });
        if (!started)
            finished();
    });
    if (!started)
        return failure("ya hay una sincronización en marcha");
    if (!outcome.ok()) {
        std::string message =
            "No puedo sincronizar con " + host_of(record->server) + ": " + outcome.error.toStdString();
        return failure(message);
    }
    std::string out = outcome.summary().toStdString() + "\n";
    for (const QString& text : outcome.restored)
        out += "«" + text.toStdString() +
               "» se borró en el servidor, pero lo habías cambiado aquí: lo he vuelto a poner\n";
    return {EXIT_OK, out, {}};
}
#endif

} // namespace

Reply run_sync(const ParsedArgs& args, ReminderActions& actions) {
#ifdef WOBBLET_SYNC
    const int modes =
        int(args.has("--estado")) + int(args.has("--configurar")) + int(args.has("--desactivar"));
    if (modes > 1)
        return {EXIT_USAGE, {}, "usa solo una de --estado, --configurar y --desactivar"};
    if (args.has("--lista") && !args.has("--configurar"))
        return {EXIT_USAGE, {}, "--lista va con --configurar"};
    if (args.has("--configurar"))
        return configure(args, actions.now());
    if (!args.positional.empty())
        return {EXIT_USAGE, {}, "sobran argumentos"};
    if (args.has("--estado"))
        return {EXIT_OK, describe_state(load_sync_record(caldav_path(), actions.now()), actions.now()), {}};
    if (args.has("--desactivar"))
        return disable(actions.now());
    return sync_now([&actions] { return actions.now(); });
#else
    (void)args;
    (void)actions;
    return failure("este Wobblet se construyó sin sincronización (libical)");
#endif
}

} // namespace wobblet
