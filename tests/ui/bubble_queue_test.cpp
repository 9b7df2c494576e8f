/*
 * Drives a bubble queue through Qt's event loop and checks after each step what it shows, what
 * waits and which handlers have run. Most cases are tables: run() carries out one step, observed()
 * takes a snapshot, and the test body compares it with the step's expectation. The handlers write
 * to one shared log, so the expected log grows along a scenario. Fades, closes and the next bubble
 * come about when settle() runs the event loop, which lets a table look at the state in between.
 * Separate tests cover timers, positions and destruction.
 */
#include "ui/bubble_queue.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace wobblet {
namespace {

// Takes the waiting out of the animations only. A message's time to live keeps its real length, so
// a scenario has to cut it short with Expire.
constexpr BubbleTimings INSTANT{0, 0, 0, 0};

// With animations that take no time, a bubble's fade-out, its close and the next bubble all
// happen through posted calls and zero-length timers: this runs them.
void settle() {
    // One round is not enough, because the work it runs can queue more: the end of a fade leads to
    // a close, and the close to the next bubble. The fixed count also means that a bubble that
    // never settles cannot hang the test.
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents() leaves deferred deletions alone when called outside a running event
        // loop, so they are sent by hand. Without this, objects released with deleteLater() would
        // still exist after settling.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The point is in the widget's own coordinates. Events are sent and not posted, so the handlers a
// click sets off have run by the time this returns.
void click(QWidget* widget, QPoint at) {
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent pressed(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &pressed);
    // The button is gone from the held buttons here, because Qt reports the state after the
    // release.
    QMouseEvent released(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                         Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &released);
}

// The labels are more than display text for these tests: a ClickButton step finds its button by
// label, and the log shows the keys.
TEST(BubbleQueueActions, StandardActionsHaveTheirLabelsAndKeys) {
    EXPECT_EQ(DONE, (BubbleAction{QStringLiteral("Hecho"), QStringLiteral("done")}));
    EXPECT_EQ(SNOOZE, (BubbleAction{QStringLiteral("Posponer 10 min"), QStringLiteral("snooze")}));
    EXPECT_EQ(YES.label, QString::fromUtf8("\xE2\x9C\x93  Vale"));
    EXPECT_EQ(YES.key, QStringLiteral("yes"));
    EXPECT_EQ(NO.label, QString::fromUtf8("\xE2\x9C\x97  Ahora no"));
    EXPECT_EQ(NO.key, QStringLiteral("no"));
    // A smaller value means more urgent, so the reminder comes first and the ambient line last.
    EXPECT_LT(Priority::REMINDER, Priority::COMPLAINT);
    EXPECT_LT(Priority::COMPLAINT, Priority::AMBIENT);
}

// What the queue shows after a step: the active bubble's text ("~" appended while it fades
// out, empty when none), the active key, the waiting texts in order, and the handler calls so
// far ("-name" for on_dismiss, "name:key" for on_action).
struct Expect {
    QString showing;
    QString key;
    QStringList pending;
    QStringList log;
};

// Only Settle and Expire run the event loop; the other operations show the queue's state right
// after the call. Fade dismisses the bubble itself, without going through the queue, as if it were
// ending on its own.
enum class Op { Push, Settle, Expire, Fade, ClickBody, ClickButton, Cancel, Clear, MarkDone, Reanchor };

// The meaning of arg depends on the operation: a message name for Push, a key for Cancel, a button
// label for ClickButton. The other operations do not use it.
struct Step {
    Op op;
    QString arg;
    Expect expect;
};

struct Scenario {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::vector<Step> steps;
};

// GoogleTest finds this through the type's namespace, so it has to stay next to Scenario; without
// it a failure would print the raw bytes of the object.
void PrintTo(const Scenario& scenario, std::ostream* os) {
    *os << scenario.name;
}

class QueueScenario : public ::testing::TestWithParam<Scenario> {
protected:
    // The queue gets a function for the anchor and not a point, so it reads the current value of
    // anchor_ whenever it places a bubble.
    QueueScenario() : queue_([this] { return anchor_; }, nullptr, INSTANT) {}
    // Runs what is still queued while the log and the queue exist, so nothing left over from one
    // scenario reaches the next.
    ~QueueScenario() override { settle(); }

    // The messages a scenario may push, by name; each one's text is its name.
    Message message(const QString& name) {
        Message m;
        m.text = name;
        // The name is captured by value because the handlers live on in the queue after this
        // function has returned.
        m.on_dismiss = [this, name] { log_ << QLatin1Char('-') + name; };
        m.on_action = [this, name](const QString& key) { log_ << name + QLatin1Char(':') + key; };
        if (name == QLatin1String("line")) {
            m.priority = Priority::AMBIENT;
            m.ttl_ms = 5000;
        } else if (name.startsWith(QLatin1String("talk"))) {
            m.priority = Priority::COMPLAINT;
            m.ttl_ms = 3000;
        } else if (name.startsWith(QLatin1String("rem"))) {
            // "rem1" and "rem1b" share a key.
            m.priority = Priority::REMINDER;
            m.actions = {DONE, SNOOZE};
            // Takes the one character after "rem": both "rem1" and "rem1b" give "r1", so
            // cancelling that key must hit both, while "rem2" gives "r2".
            m.key = QStringLiteral("r") + name.mid(3, 1);
        } else if (name == QLatin1String("plain")) {
            m.priority = Priority::COMPLAINT;
        } else if (name == QLatin1String("chain")) {
            m.priority = Priority::COMPLAINT;
            m.key = QStringLiteral("c");
            // Replaces the common handler with one that pushes from inside the dismissal, so the
            // queue must cope with being changed while it finishes a bubble.
            m.on_dismiss = [this] {
                log_ << QStringLiteral("-chain");
                queue_.push(message(QStringLiteral("talk9")));
            };
        } else if (name == QLatin1String("invite")) {
            // Its answer removes it, as the play flow does.
            m.priority = Priority::COMPLAINT;
            m.key = QStringLiteral("__invite__");
            m.actions = {YES, NO};
            m.on_action = [this](const QString& key) {
                log_ << QStringLiteral("invite:") + key;
                // Called while the button's click is still being handled, so cancel() must not
                // destroy the bubble on the spot.
                queue_.cancel(QStringLiteral("__invite__"));
            };
        } else {
            // Does not stop the function, as a fatal check is not possible where a value is
            // returned; the half-filled message is still pushed.
            ADD_FAILURE() << "unknown message " << name.toStdString();
        }
        return m;
    }

    void run(const Step& step) {
        // Fetched before the operation and null when nothing shows, which is why the steps that
        // need a bubble assert it first.
        Bubble* bubble = queue_.active_bubble();
        switch (step.op) {
        case Op::Push:
            queue_.push(message(step.arg));
            break;
        case Op::Settle:
            settle();
            break;
        case Op::Expire:
            ASSERT_TRUE(bubble && bubble->ttl_timer());
            // Restarting the bubble's own timer with zero goes through its real timeout without
            // waiting 3 or 5 seconds. The cast is needed because the accessor gives a const
            // pointer.
            const_cast<QTimer*>(bubble->ttl_timer())->start(0); // the time to live runs out
            settle();
            break;
        case Op::Fade:
            ASSERT_TRUE(bubble);
            bubble->dismiss();
            break;
        case Op::ClickBody:
            ASSERT_TRUE(bubble);
            // The bubble's body need not start at the widget's corner, so the point is taken from
            // the body. On a bubble with buttons this click must change nothing, as the invite
            // scenario expects.
            click(bubble, bubble->body().topLeft() + QPoint(12, 6));
            break;
        case Op::ClickButton: {
            ASSERT_TRUE(bubble);
            QPushButton* target = nullptr;
            for (QPushButton* b : bubble->buttons())
                if (b->text() == step.arg)
                    target = b;
            // A label that matches no button ends the step here, before the null pointer is used.
            ASSERT_TRUE(target) << step.arg.toStdString();
            click(target, target->rect().center());
            break;
        }
        case Op::Cancel:
            queue_.cancel(step.arg);
            break;
        case Op::Clear:
            queue_.clear();
            break;
        case Op::MarkDone:
            // Closes later and not at once: the expectation right after it still shows the bubble
            // without "~", and the next Settle brings its "-name" entry.
            queue_.mark_active_done();
            break;
        case Op::Reanchor:
            queue_.reanchor();
            break;
        }
    }

    // The key is recorded apart from the text because the two can part during a fade: after a
    // cancel the key is empty at once while the text is still there, but a displaced or cleared
    // bubble keeps its key.
    Expect observed() const {
        Expect e;
        if (Bubble* bubble = queue_.active_bubble())
            e.showing = bubble->text() + (bubble->closing() ? QStringLiteral("~") : QString());
        e.key = queue_.active_key();
        for (const Message& m : queue_.pending())
            e.pending << m.text;
        e.log = log_;
        return e;
    }

    QPoint anchor_ = QGuiApplication::primaryScreen()->availableGeometry().center();
    QStringList log_;
    // Declared last, so it is destroyed first, while the log and the anchor its callbacks use
    // still exist.
    BubbleQueue queue_;
};

// Joins the list into one line, so a failure shows the whole order and not just the first
// differing entry.
std::string text(const QStringList& list) {
    return list.join(QStringLiteral(", ")).toStdString();
}

TEST_P(QueueScenario, Runs) {
    const Scenario& scenario = GetParam();
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " (" + step.arg.toStdString() + ")");
        run(step);
        // A failed ASSERT inside run() leaves only run(), so the scenario is stopped here; later
        // steps would build on a state that was never reached.
        if (HasFatalFailure())
            return;
        const Expect got = observed();
        EXPECT_EQ(got.showing.toStdString(), step.expect.showing.toStdString());
        EXPECT_EQ(got.key.toStdString(), step.expect.key.toStdString());
        EXPECT_EQ(text(got.pending), text(step.expect.pending));
        EXPECT_EQ(text(got.log), text(step.expect.log));
    }
}

// Stands for no argument as well as for nothing shown. As the argument of Cancel it must not match
// messages without a key: "talk1" keeps waiting in that scenario.
const QString none;
QString q(const char* s) {
    return QString::fromUtf8(s);
}
QStringList l(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items)
        out << QString::fromUtf8(s);
    return out;
}

// Three rules run through the tables. Waiting messages stand by priority and then by arrival:
// "talk1", "rem2", "line" pushed behind "rem1" wait as "rem2", "talk1", "line". A more urgent
// message displaces the active one, which goes back to waiting unless it was already fading on its
// own. A displaced message logs its dismissal each time its bubble goes, so "-line" appears twice,
// while a cancelled one logs none.
const Scenario SCENARIOS[] = {
    {"two_complaints_show_one_after_the_other",
     {
         {Op::Push, q("talk1"), {q("talk1"), none, {}, {}}},
         {Op::Push, q("talk2"), {q("talk1"), none, l({"talk2"}), {}}},
         {Op::Expire, none, {q("talk2"), none, {}, l({"-talk1"})}},
         {Op::Expire, none, {none, none, {}, l({"-talk1", "-talk2"})}},
     }},
    {"reminder_displaces_a_line_which_shows_again_afterwards",
     {
         {Op::Push, q("line"), {q("line"), none, {}, {}}},
         {Op::Push, q("rem1"), {q("line~"), none, l({"rem1", "line"}), {}}},
         {Op::Settle, none, {q("rem1"), q("r1"), l({"line"}), l({"-line"})}},
         {Op::ClickButton, q("Hecho"), {q("rem1"), q("r1"), l({"line"}), l({"-line", "rem1:done"})}},
         {Op::MarkDone, none, {q("rem1"), q("r1"), l({"line"}), l({"-line", "rem1:done"})}},
         {Op::Settle, none, {q("line"), none, {}, l({"-line", "rem1:done", "-rem1"})}},
         {Op::Expire, none, {none, none, {}, l({"-line", "rem1:done", "-rem1", "-line"})}},
     }},
    {"equal_priority_and_lower_priority_wait_for_a_reminder",
     {
         {Op::Push, q("rem1"), {q("rem1"), q("r1"), {}, {}}},
         {Op::Push, q("talk1"), {q("rem1"), q("r1"), l({"talk1"}), {}}},
         {Op::Push, q("rem2"), {q("rem1"), q("r1"), l({"rem2", "talk1"}), {}}},
         {Op::Push, q("line"), {q("rem1"), q("r1"), l({"rem2", "talk1", "line"}), {}}},
         {Op::ClickButton,
          q("Posponer 10 min"),
          {q("rem1"), q("r1"), l({"rem2", "talk1", "line"}), l({"rem1:snooze"})}},
         {Op::Cancel, q("r1"), {q("rem1~"), none, l({"rem2", "talk1", "line"}), l({"rem1:snooze"})}},
         {Op::Settle, none, {q("rem2"), q("r2"), l({"talk1", "line"}), l({"rem1:snooze"})}},
     }},
    {"cancel_removes_pending_and_active_messages_with_the_key",
     {
         {Op::Push, q("rem1"), {q("rem1"), q("r1"), {}, {}}},
         {Op::Push, q("rem1b"), {q("rem1"), q("r1"), l({"rem1b"}), {}}},
         {Op::Push, q("talk1"), {q("rem1"), q("r1"), l({"rem1b", "talk1"}), {}}},
         {Op::Cancel, q("zz"), {q("rem1"), q("r1"), l({"rem1b", "talk1"}), {}}},
         {Op::Cancel, none, {q("rem1"), q("r1"), l({"rem1b", "talk1"}), {}}},
         {Op::Cancel, q("r1"), {q("rem1~"), none, l({"talk1"}), {}}},
         {Op::Push, q("talk2"), {q("rem1~"), none, l({"talk1", "talk2"}), {}}},
         {Op::Settle, none, {q("talk1"), none, l({"talk2"}), {}}},
     }},
    {"cancel_of_a_waiting_key_leaves_the_active_bubble",
     {
         {Op::Push, q("talk1"), {q("talk1"), none, {}, {}}},
         {Op::Push, q("invite"), {q("talk1"), none, l({"invite"}), {}}},
         {Op::Cancel, q("__invite__"), {q("talk1"), none, {}, {}}},
         {Op::Expire, none, {none, none, {}, l({"-talk1"})}},
     }},
    {"clear_drops_the_waiting_and_runs_on_dismiss_which_may_push",
     {
         {Op::Push, q("chain"), {q("chain"), q("c"), {}, {}}},
         {Op::Push, q("talk1"), {q("chain"), q("c"), l({"talk1"}), {}}},
         {Op::Push, q("line"), {q("chain"), q("c"), l({"talk1", "line"}), {}}},
         {Op::Clear, none, {q("chain~"), q("c"), {}, {}}},
         {Op::Settle, none, {q("talk9"), none, {}, l({"-chain"})}},
     }},
    {"a_message_displaced_twice_while_fading_shows_again_once",
     {
         {Op::Push, q("line"), {q("line"), none, {}, {}}},
         {Op::Push, q("talk1"), {q("line~"), none, l({"talk1", "line"}), {}}},
         {Op::Push, q("rem1"), {q("line~"), none, l({"rem1", "talk1", "line"}), {}}},
         {Op::Settle, none, {q("rem1"), q("r1"), l({"talk1", "line"}), l({"-line"})}},
         {Op::MarkDone, none, {q("rem1"), q("r1"), l({"talk1", "line"}), l({"-line"})}},
         {Op::Settle, none, {q("talk1"), none, l({"line"}), l({"-line", "-rem1"})}},
         {Op::Expire, none, {q("line"), none, {}, l({"-line", "-rem1", "-talk1"})}},
         {Op::Expire, none, {none, none, {}, l({"-line", "-rem1", "-talk1", "-line"})}},
     }},
    {"a_bubble_fading_out_on_its_own_is_not_brought_back",
     {
         {Op::Push, q("line"), {q("line"), none, {}, {}}},
         {Op::Fade, none, {q("line~"), none, {}, {}}},
         {Op::Push, q("rem1"), {q("line~"), none, l({"rem1"}), {}}},
         {Op::Settle, none, {q("rem1"), q("r1"), {}, l({"-line"})}},
     }},
    {"a_plain_bubble_without_time_to_live_stays_until_clicked",
     {
         {Op::Push, q("plain"), {q("plain"), none, {}, {}}},
         {Op::Settle, none, {q("plain"), none, {}, {}}},
         {Op::ClickBody, none, {q("plain~"), none, {}, {}}},
         {Op::Settle, none, {none, none, {}, l({"-plain"})}},
     }},
    {"a_bubble_with_buttons_stays_until_its_handler_closes_it",
     {
         {Op::Push, q("invite"), {q("invite"), q("__invite__"), {}, {}}},
         {Op::Settle, none, {q("invite"), q("__invite__"), {}, {}}},
         {Op::ClickBody, none, {q("invite"), q("__invite__"), {}, {}}},
         {Op::Push, q("talk1"), {q("invite"), q("__invite__"), l({"talk1"}), {}}},
         {Op::ClickButton, YES.label, {q("invite~"), none, l({"talk1"}), l({"invite:yes"})}},
         {Op::Settle, none, {q("talk1"), none, {}, l({"invite:yes"})}},
     }},
    {"a_reminder_sets_a_question_aside_and_asks_it_again",
     {
         {Op::Push, q("invite"), {q("invite"), q("__invite__"), {}, {}}},
         {Op::Push, q("rem1"), {q("invite~"), q("__invite__"), l({"rem1", "invite"}), {}}},
         {Op::Settle, none, {q("rem1"), q("r1"), l({"invite"}), l({"-invite"})}},
         {Op::Cancel, q("r1"), {q("rem1~"), none, l({"invite"}), l({"-invite"})}},
         {Op::Settle, none, {q("invite"), q("__invite__"), {}, l({"-invite"})}},
     }},
    {"done_and_reanchor_without_a_bubble_do_nothing",
     {
         {Op::MarkDone, none, {none, none, {}, {}}},
         {Op::Reanchor, none, {none, none, {}, {}}},
         {Op::Settle, none, {none, none, {}, {}}},
         {Op::Clear, none, {none, none, {}, {}}},
     }},
};

INSTANTIATE_TEST_SUITE_P(BubbleQueue, QueueScenario, ::testing::ValuesIn(SCENARIOS),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// A scenario sees only texts and keys; this test checks that a message coming back gets a new
// bubble and a restarted timer, not the rest of the old one.
TEST(BubbleQueue, DisplacedMessageShowsInAFreshBubbleWithItsFullTimeToLive) {
    BubbleQueue queue([] { return QGuiApplication::primaryScreen()->availableGeometry().center(); }, nullptr,
                      INSTANT);
    Message line;
    line.text = QStringLiteral("line");
    line.ttl_ms = 5000;
    queue.push(line);
    // A QPointer turns null when its object is destroyed, so the later check can tell a deleted
    // bubble from a hidden one.
    QPointer<Bubble> first = queue.active_bubble();
    ASSERT_TRUE(first);

    Message reminder;
    reminder.text = QStringLiteral("rem");
    reminder.priority = Priority::REMINDER;
    reminder.key = QStringLiteral("r");
    queue.push(reminder);
    settle();
    EXPECT_TRUE(first.isNull());
    queue.cancel(QStringLiteral("r"));
    settle();

    Bubble* again = queue.active_bubble();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), QStringLiteral("line"));
    ASSERT_TRUE(again->ttl_timer());
    EXPECT_TRUE(again->ttl_timer()->isActive());
    EXPECT_EQ(again->ttl_timer()->interval(), 5000);
    // Leaves up to a second of slack for a slow machine while still telling a full time to live
    // from a used-up one.
    EXPECT_GT(again->ttl_timer()->remainingTime(), 4000);
    queue.clear();
    settle();
}

TEST(BubbleQueue, BubbleFollowsTheAnchor) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QPoint anchor = area.center();
    BubbleQueue queue([&anchor] { return anchor; }, nullptr, INSTANT);
    Message m;
    m.text = QStringLiteral("Hola");
    m.priority = Priority::COMPLAINT;
    queue.push(m);
    settle();
    Bubble* bubble = queue.active_bubble();
    ASSERT_TRUE(bubble);
    const QPoint first = bubble->pos();
    // The bubble is centred on the anchor: its left edge lies half its width to the left.
    EXPECT_EQ(first.x(), anchor.x() - bubble->width() / 2);

    // The queue sees the new value through the reference but moves the bubble only when reanchor()
    // is called.
    anchor += QPoint(30, 0);
    queue.reanchor();
    EXPECT_EQ(bubble->pos(), first + QPoint(30, 0));

    bubble->hide();
    // The anchor is now 60 pixels from where it began, yet the hidden bubble must stay at the 30
    // it had reached.
    anchor += QPoint(30, 0);
    queue.reanchor();
    EXPECT_EQ(bubble->pos(), first + QPoint(30, 0)) << "a hidden bubble stays where it is";
    queue.clear();
    settle();
}

// Destruction is not a dismissal: the bubble goes, but its handler must not run, since what it
// refers to may be going away too.
TEST(BubbleQueue, DestroyingTheQueueTakesItsBubbleAlong) {
    QPointer<Bubble> bubble;
    bool dismissed = false;
    {
        BubbleQueue queue([] { return QPoint(100, 300); }, nullptr, INSTANT);
        Message m;
        m.text = QStringLiteral("Hola");
        m.on_dismiss = [&dismissed] { dismissed = true; };
        queue.push(m);
        bubble = queue.active_bubble();
        ASSERT_TRUE(bubble);
    }
    // Checked without settling first, so the bubble has to be deleted by the queue's destructor
    // itself and not by a deferred deletion.
    EXPECT_TRUE(bubble.isNull());
    EXPECT_FALSE(dismissed);
}

} // namespace
} // namespace wobblet
