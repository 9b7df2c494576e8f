// The channel's answers given later: a request waits for its answer while the holder works
// (a sync), gets it once, and hears nothing rather than hanging when the holder goes first.
#include <thread>

#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include "app/channel/local_server.h"
#include "app/channel/single_instance.h"

namespace wobblet {
namespace {

class LaterAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        path_ = runtime_.path() + QStringLiteral("/channel");
    }
    // Asks from another thread; this one runs the event loop the server answers from.
    void ask_in_background(const QByteArray& bytes) { ask_in_background(path_, bytes); }
    void ask_in_background(const QString& where, const QByteArray& bytes) {
        client_ = std::thread([this, where, bytes] {
            answer_ = LocalServer::ask(where, bytes, 1000, 20000);
            done_ = true;
        });
    }
    bool finish() {
        const bool ended = QTest::qWaitFor([&] { return done_.load(); }, 30000);
        client_.join();
        return ended;
    }
    QTemporaryDir runtime_;
    QString path_;
    std::thread client_;
    std::atomic<bool> done_{false};
    LocalServer::Answer answer_;
};

TEST_F(LaterAnswers, TheAnswerComesWhenTheHolderGivesItAndOnlyOnce) {
    LocalServer::Respond kept;
    QByteArray heard;
    LocalServer server(
        LocalServer::DeferredHandler([&](const QByteArray& message, LocalServer::Respond respond) {
            heard = message;
            kept = std::move(respond);
        }));
    ASSERT_TRUE(server.listen(path_));
    ask_in_background("wobblet-cli 1 run [\"sync\"]\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(kept); }, 10000));
    EXPECT_EQ(heard, "wobblet-cli 1 run [\"sync\"]\n");
    EXPECT_FALSE(done_) << "the asker waits for the answer";
    kept("first\n");
    kept("second\n");
    ASSERT_TRUE(finish());
    EXPECT_EQ(answer_.status, LocalServer::Answer::Answered);
    EXPECT_EQ(answer_.bytes, "first\n");
}

TEST_F(LaterAnswers, AHolderThatGoesBeforeAnsweringLeavesTheAskerUnansweredNotHanging) {
    LocalServer::Respond kept;
    auto server = std::make_unique<LocalServer>(LocalServer::DeferredHandler(
        [&](const QByteArray&, LocalServer::Respond respond) { kept = std::move(respond); }));
    ASSERT_TRUE(server->listen(path_));
    ask_in_background("wobblet-cli 1 run [\"sync\"]\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(kept); }, 10000));
    server.reset();
    ASSERT_TRUE(finish()) << "well within the asker's own bound";
    EXPECT_EQ(answer_.status, LocalServer::Answer::Silent);
    kept("too late\n"); // nothing left to write to, and no harm
}

TEST_F(LaterAnswers, TheGuardPassesALaterAnswerThrough) {
    SingleInstance guard(nullptr, path_);
    ASSERT_TRUE(guard.acquire());
    SingleInstance::ReplyTo kept;
    guard.set_request_handler(SingleInstance::DeferredRequestHandler(
        [&](const std::vector<std::string>& args, SingleInstance::ReplyTo reply) {
            EXPECT_EQ(args, std::vector<std::string>{"sync"});
            kept = std::move(reply);
        }));
    // Where the guard listens is its own: on Windows a pipe named after the user and session.
    ask_in_background(guard.server_path(), QByteArray::fromStdString(encode_request({"sync"})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(kept); }, 10000));
    kept(encode_reply(Reply{0, "Sincronizado: sin cambios\n", {}}));
    ASSERT_TRUE(finish());
    auto reply = read_reply(answer_.bytes.toStdString());
    ASSERT_TRUE(std::holds_alternative<Reply>(reply));
    EXPECT_EQ(std::get<Reply>(reply).out, "Sincronizado: sin cambios\n");
}

} // namespace
} // namespace wobblet
