// `wobblet sync`, the real program, while a pet runs: the pet syncs its own store and the
// command line prints the pet's summary; only without a pet does the command line sync
// itself. The pet here keeps its password in memory only (no store answers), which the
// command line alone never has.
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/channel/single_instance.h"
#include "app/controller/sync_fixture.h"

namespace wobblet {
namespace {

using test::PasswordPrompts;
using test::Server;

constexpr const char* ONE_REMINDER =
    R"([{"id": "r1", "text": "Llamar a Ana", "due": "2026-12-16T09:00:00"}])";

struct Ran {
    int status = -1;
    QString out, err;
};

class SyncThroughPet : public test::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        // The pet's channel lives in this test's own runtime folder.
        fs::create_directories(runtime());
        ::chmod(runtime().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
        ASSERT_TRUE(server_.running());
        name_list(server_, make_list(server_));
    }
    void TearDown() override {
        guard_.reset();
        SyncFixture::TearDown();
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    fs::path runtime() const { return dir_.path() / "run"; }

    // The pet, answering the command line as the program's does, after its first sync.
    SlimeApp& start_pet() {
        SlimeApp& app = start_with(ONE_REMINDER);
        guard_ = std::make_unique<SingleInstance>();
        EXPECT_TRUE(guard_->acquire());
        guard_->set_request_handler(SingleInstance::DeferredRequestHandler(
            [&app](const std::vector<std::string>& args, SingleInstance::ReplyTo reply) {
                app.take_request(args, std::move(reply));
            }));
        QSignalSpy finished(&app, &SlimeApp::sync_finished);
        EXPECT_TRUE(ended(finished));
        return app;
    }

    // The program with these arguments, while this process's event loop runs on.
    static Ran wobblet(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(WOBBLET_PROGRAM), args);
        p.closeWriteChannel();
        EXPECT_TRUE(synctest::run_until([&] { return p.state() == QProcess::NotRunning; }, 120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    PasswordPrompts prompts_{password()};
    Server server_{Server::Radicale};
    std::unique_ptr<SingleInstance> guard_;
};

TEST_F(SyncThroughPet, APlainSyncIsThePetsWhileItRunsAndTheCommandLinesOwnWithoutIt) {
    SlimeApp& app = start_pet();
    ASSERT_EQ(prompts_.asked, 1);
    QSignalSpy started(&app, &SlimeApp::sync_started);
    bool ok = false;
    synctest::other_device(server_.url(), QStringLiteral("Wobblet"),
                           {QStringLiteral("add"), QStringLiteral("regar"),
                            QStringLiteral("Regar las plantas"), QStringLiteral("20261216T080000")},
                           &ok);
    ASSERT_TRUE(ok);

    const Ran run = wobblet({QStringLiteral("sync")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "Sincronizado: 1 recibido\n");
    EXPECT_EQ(started.count(), 1) << "the pet ran the sync";
    // The pet's own list has it at once: no second writer, no older list held meanwhile.
    const auto has = [&](const char* text) {
        return std::any_of(app.store->items.begin(), app.store->items.end(),
                           [&](const Reminder& r) { return r.text == text; });
    };
    EXPECT_TRUE(has("Regar las plantas"));
    EXPECT_TRUE(slurp(dir_.path() / "reminders.json").find("Regar las plantas") != std::string::npos);

    // The help and the state are still the command line's own, and answered at once.
    const Ran state = wobblet({QStringLiteral("sync"), QStringLiteral("--estado")});
    EXPECT_EQ(state.status, 0);
    EXPECT_TRUE(state.out.contains("Lista: Wobblet")) << state.out.toStdString();
    EXPECT_EQ(started.count(), 1);

    // No pet: this process syncs itself, and has no password of its own.
    guard_.reset();
    const Ran alone = wobblet({QStringLiteral("sync")});
    EXPECT_EQ(alone.status, 1);
    EXPECT_TRUE(alone.err.contains("no encuentro la contraseña")) << alone.err.toStdString();
    EXPECT_EQ(started.count(), 1);
}

TEST_F(SyncThroughPet, ThePetAnswersWhenTheSyncItWasAskedForEndsAndSaysWhatWentWrong) {
    SlimeApp& app = start_pet();
    QSignalSpy finished(&app, &SlimeApp::sync_finished);
    // Asked about when the pet's own sync runs: a sync begun after the request answers.
    app.sync_now();
    ASSERT_TRUE(app.syncing());
    const Ran during = wobblet({QStringLiteral("sync")});
    EXPECT_EQ(during.status, 0) << during.err.toStdString();
    EXPECT_EQ(during.out, "Sincronizado: sin cambios\n");
    EXPECT_EQ(finished.count(), 2);

    server_.stop();
    const Ran failed = wobblet({QStringLiteral("sync")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "wobblet sync: No puedo sincronizar con 127.0.0.1: no acepta conexiones\n");
    EXPECT_TRUE(failed.out.isEmpty());
}

} // namespace
} // namespace wobblet
