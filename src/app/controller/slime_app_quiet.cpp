// Quiet modes, the status display and the small services every flow uses.
#include <QApplication>

#include "app/controller/slime_app.h"
#include "core/games/play.h"
#include "platform/sound.h"
#include "ui/bubble_queue.h"
#include "ui/fx.h"
#include "ui/hud.h"
#include "ui/slime_window.h"

namespace wobblet {

bool SlimeApp::quiet() const {
    if (dnd_manual || !window->isVisible())
        return true;
    if (!settings.dnd_enabled)
        return false;
    return in_quiet_hours(now(), settings.dnd_start, settings.dnd_end);
}

void SlimeApp::set_dnd(bool on) {
    dnd_manual = on;
    if (!on)
        return;
    hush();
    nag_session.reset();
}

void SlimeApp::hush() {
    // A match whose question is gone would never be asked again, yet would keep the ambient
    // talk silent; and a round report closed by the clearing would ask the next question
    // into the quiet. It ends first, so the report's closing asks nothing.
    match.reset();
    bubbles->clear();
    sound::stop();
}

void SlimeApp::check_fullscreen() {
    if (!settings.hide_on_fullscreen)
        return;
    bool blocked = options_.blocking_fullscreen(window->winId());
    if (blocked && window->isVisible()) {
        window->hide();
        hush();
        if (fx_)
            fx_->stop();
        hidden_by_fullscreen_ = true;
    } else if (!blocked && hidden_by_fullscreen_) {
        hidden_by_fullscreen_ = false;
        window->show();
    }
}

void SlimeApp::refresh_hud() {
    int pending = static_cast<int>(store->pending_count());
    bool changed = hud->sync(state, pending);
    // The emote is set even when the HUD already changed.
    if (window->emote().set(current_emote()) || changed)
        window->update();
    // The mood, and with it the resting animation, may have changed too.
    window->wake();
}

std::string SlimeApp::current_emote() const {
    if (state.hp < HP_SICK)
        return "sick";
    if (state.asleep || state.energy < ENERGY_SLEEPY)
        return "sleepy";
    if (state.hunger < HUNGER_SAD)
        return "hungry";
    if (play::wants_to_play(state, true, now(), bored_after_hours_))
        return "bored";
    return "";
}

void SlimeApp::say(const QString& text, int ttl_ms) {
    Message m;
    m.text = text;
    m.priority = Priority::COMPLAINT;
    m.ttl_ms = ttl_ms;
    bubbles->push(std::move(m));
}

void SlimeApp::sound(std::initializer_list<std::string_view> names) {
    if (!settings.sound || quiet())
        return;
    sound::play_first(names);
}

void SlimeApp::after_change() {
    refresh_hud();
    try {
        state.save(state_path());
    } catch (const std::exception&) {
        // Not shown: the previous file stays whole and the autosave tries again.
    }
}

} // namespace wobblet
