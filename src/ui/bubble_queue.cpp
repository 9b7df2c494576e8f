#include "ui/bubble_queue.h"

#include <algorithm>
#include <utility>

namespace wobblet {

BubbleQueue::BubbleQueue(AnchorProvider anchor, QObject* parent, BubbleTimings timings)
    : QObject(parent), anchor_(std::move(anchor)), timings_(timings) {}

BubbleQueue::~BubbleQueue() {
    // The bubble is a top-level window of its own: it must not outlive the queue on screen.
    if (Bubble* bubble = active_.data()) {
        bubble->disconnect(this);
        delete bubble;
    }
}

QString BubbleQueue::active_key() const {
    return active_msg_ ? active_msg_->key : QString();
}

void BubbleQueue::push(Message message) {
    message.seq = ++seq_;
    // A bubble already on its way out (displaced, timed out, cleared, done) is not set aside
    // again: its message would otherwise be queued, and shown, a second time.
    if (active_msg_ && active_ && !active_->closing() && message.priority < active_msg_->priority) {
        pending_.prepend(*active_msg_);
        pending_.prepend(std::move(message));
        active_->dismiss();
        return;
    }
    pending_.append(std::move(message));
    std::stable_sort(pending_.begin(), pending_.end(), [](const Message& a, const Message& b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        return a.seq < b.seq;
    });
    pump();
}

void BubbleQueue::pump() {
    if (active_ || pending_.isEmpty())
        return;
    Message message = pending_.takeFirst();
    auto* bubble = new Bubble(message.text, message.actions, message.ttl_ms, message.urgent, timings_);
    if (message.on_action) {
        connect(bubble, &Bubble::action_clicked, this,
                [handler = message.on_action](const QString& key) { handler(key); });
    }
    connect(bubble, &Bubble::dismissed, this, [this, bubble] {
        if (active_.data() == bubble)
            on_dismissed();
    });
    active_msg_ = std::move(message);
    active_ = bubble;
    bubble->anchor(anchor_ ? anchor_() : BubbleAnchor{});
    bubble->present();
}

void BubbleQueue::on_dismissed() {
    std::optional<Message> message = std::move(active_msg_);
    active_msg_.reset();
    active_ = nullptr;
    if (message && message->on_dismiss)
        message->on_dismiss();
    pump();
}

void BubbleQueue::cancel(const QString& key) {
    // An empty key means "no key": it names no message.
    if (key.isEmpty())
        return;
    pending_.removeIf([&key](const Message& m) { return m.key == key; });
    if (active_msg_ && active_msg_->key == key) {
        active_msg_.reset();
        if (active_)
            active_->dismiss();
    }
}

void BubbleQueue::clear() {
    pending_.clear();
    if (active_)
        active_->dismiss();
}

void BubbleQueue::reanchor() {
    if (active_ && !active_->isHidden())
        active_->anchor(anchor_ ? anchor_() : BubbleAnchor{});
}

void BubbleQueue::mark_active_done() {
    if (active_)
        active_->mark_done();
}

} // namespace wobblet
