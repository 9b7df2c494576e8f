// The CalDAV sync against a real radicale holding 10 000 tasks of another device: the first
// sync (everything fetched and stored here) and a sync with nothing changed. Both count the
// requests the pet made; the first also the longest stretch the event loop could not run
// (what the pet's animation and clicks would wait for). Process CPU time, all threads.
#ifdef WOBBLET_SYNC

#include <fstream>
#include <memory>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "core/reminders/reminder_store.h"
#include "core/reminders/sync_record.h"
#include "sync/servers.h"
#include "sync/sync_engine.h"

namespace {

using namespace wobblet;
using synctest::Server;

// The server, its list seeded once for the whole run.
struct Account {
    std::unique_ptr<Server> server;
    QString collection;
    int tasks = 0;
};

Account& account(int tasks) {
    static Account a;
    if (a.server && a.tasks == tasks)
        return a;
    a.server = std::make_unique<Server>(Server::Radicale);
    const fs::path list = a.server->storage() / "collection-root" / Server::USER / "tareas";
    fs::create_directories(list);
    std::ofstream(list / ".Radicale.props")
        << R"({"C:supported-calendar-component-set": "VTODO", "D:displayname": "Wobblet", "tag": "VCALENDAR"})";
    for (int i = 1; i <= tasks; ++i) {
        char uid[32];
        std::snprintf(uid, sizeof uid, "movil-%05d", i);
        std::ofstream(list / (std::string(uid) + ".ics"), std::ios::binary)
            << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other device//EN\r\nBEGIN:VTODO\r\nUID:" << uid
            << "\r\nDTSTAMP:20270101T100000Z\r\nSUMMARY:Tarea " << uid
            << "\r\nDESCRIPTION:de otro dispositivo"
            << "\r\nDUE:20990301T" << (i / 60) % 24 / 10 << (i / 60) % 24 % 10 << i % 60 / 10 << i % 60 % 10
            << "00\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    }
    a.collection = a.server->url().toString() + QStringLiteral("%1/tareas/").arg(QLatin1String(Server::USER));
    a.tasks = tasks;
    bench_at_end([] { a.server.reset(); });
    return a;
}

// A data folder with the account set and nothing synced yet, and the engine over it, kept
// from sync to sync as the pet keeps its own (with its network and its reading of caldav.json).
struct Here {
    TempDir dir;
    std::unique_ptr<ReminderStore> store;
    QNetworkAccessManager network;
    std::unique_ptr<SyncEngine> engine;
    int requests = 0;
    explicit Here(const Account& a, const QString& collection = {}) {
        SyncRecord record;
        record.server = a.server->url().toString().toStdString();
        record.user = Server::USER;
        record.collection = (collection.isEmpty() ? a.collection : collection).toStdString();
        record.collection_name = "Wobblet";
        save_sync_record(dir.path() / "caldav.json", record);
        store =
            std::make_unique<ReminderStore>(dir.path() / "reminders.json", make_datetime(2027, 3, 1, 10, 0));
        QObject::connect(&network, &QNetworkAccessManager::finished, [this](QNetworkReply*) { ++requests; });
        // A server that has not read its folder yet answers the first listing of a large list
        // only when it has read all of it.
        SyncOptions options;
        options.client.timeout_ms = 600000;
        engine = std::make_unique<SyncEngine>(
            network, *store, dir.path() / "caldav.json", [] { return make_datetime(2027, 3, 1, 10, 0); },
            [this] { store->save(); }, options);
    }
};

struct Run {
    SyncOutcome outcome;
    int requests = 0;
    qint64 longest_stall_ms = 0;
};

Run sync_once(Here& here, bool watch_stalls) {
    Run run;
    const int before = here.requests;
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer since;
    if (watch_stalls) {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(2);
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { run.longest_stall_ms = std::max(run.longest_stall_ms, since.restart()); });
        since.start();
        tick.start();
    }
    bool done = false;
    here.engine->start(QString::fromUtf8(Server::PASSWORD), [&](const SyncOutcome& o) {
        run.outcome = o;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    if (watch_stalls)
        run.longest_stall_ms = std::max(run.longest_stall_ms, since.elapsed());
    run.requests = here.requests - before;
    return run;
}

// The server's first reading of its folder, outside the figures (its own cost, not the pet's);
// how long that first sync took.
qint64 warm_up(Account& a) {
    static qint64 cold_ms = -1;
    if (cold_ms < 0) {
        Here here(a);
        QElapsedTimer t;
        t.start();
        sync_once(here, false);
        cold_ms = t.elapsed();
    }
    return cold_ms;
}

void BM_SyncFirst(benchmark::State& state) {
    Account& a = account(int(state.range(0)));
    const qint64 cold_ms = warm_up(a);
    Run last;
    for (auto _ : state) {
        state.PauseTiming();
        auto here = std::make_unique<Here>(a);
        state.ResumeTiming();
        last = sync_once(*here, true);
        state.PauseTiming(); // the folder's removal is not the sync's
        here.reset();
        state.ResumeTiming();
        if (!last.outcome.ok() || last.outcome.received != a.tasks) {
            state.SkipWithError(("sync failed: " + last.outcome.error.toStdString()).c_str());
            break;
        }
    }
    state.counters["requests"] = last.requests;
    state.counters["longest_stall_ms"] = double(last.longest_stall_ms);
    state.counters["cold_server_ms"] = double(cold_ms);
}
BENCHMARK(BM_SyncFirst)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The other way: N reminders made here, an empty list on the server.
void BM_SyncFirstSending(benchmark::State& state) {
    Account& a = account(10000);
    warm_up(a);
    static int lists = 0;
    Run last;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "envio-" + std::to_string(++lists);
        const fs::path list = a.server->storage() / "collection-root" / Server::USER / name;
        fs::create_directories(list);
        std::ofstream(list / ".Radicale.props")
            << R"({"C:supported-calendar-component-set": "VTODO", "D:displayname": "Envío", "tag": "VCALENDAR"})";
        Account target{
            nullptr,
            a.server->url().toString() +
                QStringLiteral("%1/%2/").arg(QLatin1String(Server::USER), QString::fromStdString(name)),
            0};
        auto here = std::make_unique<Here>(a, target.collection);
        for (int i = 0; i < state.range(0); ++i)
            here->store->items.push_back(Reminder("Recordatorio " + std::to_string(i),
                                                  make_datetime(2099, 6, 1, 9, 0) + std::chrono::minutes(i),
                                                  make_datetime(2027, 3, 1, 10, 0)));
        here->store->save();
        state.ResumeTiming();
        last = sync_once(*here, true);
        state.PauseTiming();
        here.reset();
        state.ResumeTiming();
        if (!last.outcome.ok() || last.outcome.sent != state.range(0)) {
            state.SkipWithError(("sync failed: " + last.outcome.summary().toStdString()).c_str());
            break;
        }
    }
    state.counters["requests"] = last.requests;
    state.counters["longest_stall_ms"] = double(last.longest_stall_ms);
}
BENCHMARK(BM_SyncFirstSending)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_SyncNothingChanged(benchmark::State& state) {
    Account& a = account(int(state.range(0)));
    warm_up(a);
    Here here(a);
    if (!sync_once(here, false).outcome.ok()) {
        state.SkipWithError("the first sync failed");
        return;
    }
    Run last;
    for (auto _ : state) {
        last = sync_once(here, false);
        const SyncOutcome& o = last.outcome;
        if (!o.ok() || o.received + o.removed + o.sent + o.deleted != 0) {
            state.SkipWithError(("not a sync with nothing to do: " + o.summary().toStdString()).c_str());
            break;
        }
    }
    state.counters["requests"] = last.requests;
}
BENCHMARK(BM_SyncNothingChanged)
    ->Arg(10000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace

#endif
