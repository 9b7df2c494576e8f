#pragma once
// Everything the pet says: at most one bubble on screen, the rest waiting by priority.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "ui/bubble.h"

namespace wobblet {

inline const BubbleAction DONE{QStringLiteral("Hecho"), QStringLiteral("done")};
inline const BubbleAction SNOOZE{QStringLiteral("Posponer 10 min"), QStringLiteral("snooze")};
inline const BubbleAction YES{QStringLiteral("\u2713  Vale"), QStringLiteral("yes")};
inline const BubbleAction NO{QStringLiteral("\u2717  Ahora no"), QStringLiteral("no")};

// Lower is more important.
enum class Priority : int {
    REMINDER = 0,
    COMPLAINT = 1,
    AMBIENT = 2,
};

struct Message {
    QString text;
    Priority priority = Priority::AMBIENT;
    QList<BubbleAction> actions;
    // Counted from presentation; 0 keeps the bubble until it is closed otherwise.
    int ttl_ms = 0;
    bool urgent = false;
    QString key;
    std::function<void(const QString&)> on_action;
    std::function<void()> on_dismiss;
    // Arrival number, given by the queue.
    std::uint64_t seq = 0;
};

class BubbleQueue : public QObject {
    Q_OBJECT

public:
    // Where bubbles point, asked each time one is placed.
    using AnchorProvider = std::function<BubbleAnchor()>;

    explicit BubbleQueue(AnchorProvider anchor, QObject* parent = nullptr, BubbleTimings timings = {});
    ~BubbleQueue() override;

    // Key of the message on screen, or empty text.
    QString active_key() const;

    void push(Message message);
    // Drops every waiting message with the key and closes the active one if it has it,
    // without running its on_dismiss.
    void cancel(const QString& key);
    // Drops every waiting message and closes the active bubble (its on_dismiss still runs).
    void clear();
    // Moves the visible bubble to the anchor's current points.
    void reanchor();
    // Blue ticks on the active bubble, which then closes by itself.
    void mark_active_done();

    // For callers and tests that look at what is showing or waiting.
    Bubble* active_bubble() const { return active_; }
    const std::optional<Message>& active_message() const { return active_msg_; }
    const QList<Message>& pending() const { return pending_; }

private:
    void pump();
    void on_dismissed();

    AnchorProvider anchor_;
    BubbleTimings timings_;
    QList<Message> pending_;
    QPointer<Bubble> active_;
    std::optional<Message> active_msg_;
    std::uint64_t seq_ = 0;
};

} // namespace wobblet
