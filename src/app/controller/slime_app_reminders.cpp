// The reminder flow: firing, nagging, the bubble's buttons, the start-up summary, the
// reload of reminders.json, and the level-up celebration that completing one may bring.
#include <QApplication>
#include <QFileSystemWatcher>

#include "app/controller/slime_app.h"
#include "core/pet/foods.h"
#include "core/pet/unlocks.h"
#include "ui/bubble_queue.h"
#include "ui/fx.h"
#include "ui/slime_window.h"

namespace wobblet {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

Message message(const QString& text, Priority priority, int ttl_ms) {
    Message m;
    m.text = text;
    m.priority = priority;
    m.ttl_ms = ttl_ms;
    return m;
}

} // namespace

void SlimeApp::tick_reminders() {
    tell_reminders_unsaved();
    LocalDateTime t = now();
    if (!nag_session) {
        if (quiet())
            return;
        // The reminder due first: when it is not due, none is.
        if (const Reminder* next = store->next_due(); next && next->is_due(t))
            fire(*next, t);
        return;
    }
    const Reminder* reminder = store->get(nag_session->reminder_id);
    if (!reminder || !reminder->is_due(t)) {
        bubbles->cancel(qs(nag_session->reminder_id));
        nag_session.reset();
        return;
    }
    if (quiet())
        return;
    if (auto level = nag_session->advance(t)) {
        if (*level == NagLevel::BOUNCE)
            window->react("happy");
        else if (*level == NagLevel::CHASE)
            walk_to_middle();
    }
    if (nag_session->should_repeat(t) && bubbles->active_key().isEmpty())
        present(*reminder, true);
}

void SlimeApp::fire(const Reminder& reminder, LocalDateTime t) {
    nag_session.emplace(reminder.id, t);
    present(reminder);
    window->react("talk");
    sound({"reminder"});
}

void SlimeApp::present(const Reminder& reminder, bool urgent) {
    Message m = message(qs(reminder.text), Priority::REMINDER, 0);
    m.actions = {DONE, SNOOZE};
    m.urgent = urgent;
    m.key = qs(reminder.id);
    m.on_action = [this, id = reminder.id](const QString& key) {
        absorbing([&] { on_reminder_action(key, id); })(); // runs inside a button's signal
    };
    bubbles->push(std::move(m));
}

void SlimeApp::on_reminder_action(const QString& key, const std::string& reminder_id) {
    // A bubble outlives its reminder's being due for a moment (fading out after an answer, or
    // until the next tick after the panel completed it): its buttons then answer nothing, so
    // nothing is rewarded twice.
    const Reminder* reminder = store->get(reminder_id);
    if (!reminder || !reminder->is_due(now()))
        return;
    if (key == DONE.key)
        complete(reminder_id);
    else if (key == SNOOZE.key)
        snooze(reminder_id);
}

void SlimeApp::complete(const std::string& reminder_id) {
    Reminder* reminder = store->get(reminder_id);
    if (!reminder)
        return;
    LocalDateTime t = now();
    double lateness = seconds_between(reminder->effective_due(), t);
    write_reminders([&] { store->complete(*reminder, t); });
    int levels = state.reminder_done();
    // Completed from a command line, the reminder may not be the one being nagged or shown.
    if (!nag_session || nag_session->reminder_id == reminder_id)
        nag_session.reset();
    if (bubbles->active_key() == qs(reminder_id))
        bubbles->mark_active_done();
    else
        bubbles->cancel(qs(reminder_id));
    window->react("happy");
    level_up(levels);
    QString earned = grant_food(lateness <= PUNCTUAL_MINUTES * 60.0 ? 2 : 1);
    if (!earned.isEmpty())
        bubbles->push(
            message(QStringLiteral("¡Gracias! Conseguí %1 🎁").arg(earned), Priority::COMPLAINT, 4500));
    after_change();
}

QString SlimeApp::grant_food(int rations) {
    QStringList won;
    for (int i = 0; i < rations; ++i) {
        foods::Food food = foods::roll(state.level, options_.rng);
        if (state.add_food(food.id) > 0)
            won << qs(food.label());
    }
    return won.join(QStringLiteral(", "));
}

void SlimeApp::snooze(const std::string& reminder_id, int minutes) {
    Reminder* reminder = store->get(reminder_id);
    if (!reminder)
        return;
    write_reminders([&] { store->snooze(*reminder, minutes, now()); });
    if (!nag_session || nag_session->reminder_id == reminder_id)
        nag_session.reset();
    bubbles->cancel(qs(reminder_id));
    after_change();
}

void SlimeApp::greet_overdue() {
    if (quiet())
        return;
    auto n = store->due_now(now()).size();
    if (n <= 1)
        return;
    QString text = QStringLiteral("Tienes %1 recordatorios vencidos").arg(n);
    if (n > MAX_OVERDUE_BUBBLES)
        text += QStringLiteral(" (te enseño los %1 primeros)").arg(MAX_OVERDUE_BUBBLES);
    bubbles->push(message(text, Priority::COMPLAINT, 6000));
}

void SlimeApp::on_file_changed() {
    QString file = QString::fromStdU16String(store->path().u16string());
    // Editors that save through a rename make the watcher lose the file. A folder that
    // cannot be looked into counts as holding no file.
    std::error_code ec;
    if (fs::exists(store->path(), ec) && !watcher->files().contains(file))
        watcher->addPath(file);
    // The folder's notices are mostly the other files' saves, and the pet's own writes
    // leave reminders.json as the store knows it: only a file whose stamp moved is read.
    if (!store->maybe_changed_on_disk() || !store->changed_on_disk())
        return;
    if (!store->load(now())) {
        bubbles->push(message(QStringLiteral("Tu reminders.json tiene un error de formato"),
                              Priority::COMPLAINT, 6000));
        return;
    }
    refresh_hud(); // the open panel has followed the store already
}

void SlimeApp::level_up(int levels) {
    if (levels <= 0)
        return;
    int before = state.level - levels;
    auto prizes = unlocks::unlocked_between(before, state.level);
    QString text = QStringLiteral("¡Subí a nivel %1! 🎉").arg(state.level);
    if (!prizes.empty()) {
        QStringList names;
        for (std::size_t i = 0; i < prizes.size() && i < MAX_PRIZES_ANNOUNCED; ++i)
            names << qs(prizes[i].name);
        if (prizes.size() > MAX_PRIZES_ANNOUNCED)
            names << QStringLiteral("…");
        text += QStringLiteral("\nDesbloqueado: ") + names.join(QStringLiteral(", "));
    } else if (auto next = unlocks::next_unlock(state.level)) {
        text += QStringLiteral("\nSiguiente: %1 en el nivel %2").arg(qs(next->name)).arg(next->level);
    }
    bubbles->push(message(text, Priority::COMPLAINT, 5000));
    if (quiet())
        return;
    // Without its art a level-up is its bubble and its sound.
    if (FxOverlay* overlay = ensure_fx())
        overlay->play();
    if (!prizes.empty())
        sound({"unlock", "levelup"});
    else
        sound({"levelup"});
}

void SlimeApp::tick_ambient() {
    if (quiet() || !bubbles->active_key().isEmpty() || nag_session || match)
        return;
    if (auto complaint = state.complaint()) {
        bubbles->push(message(qs(*complaint), Priority::COMPLAINT, 5000));
        window->react("talk");
        return;
    }
    if (offer_to_play())
        return;
    if (rng().uniform() < 0.25)
        bubbles->push(message(QString::fromUtf8(AMBIENT_LINES[rng().index(AMBIENT_LINES.size())]),
                              Priority::AMBIENT, 4500));
}

} // namespace wobblet
