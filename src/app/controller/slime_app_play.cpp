// The play flow: the invitation, the start of a match and its rounds, all in bubbles.
#include <algorithm>
#include <chrono>

#include "app/controller/slime_app.h"
#include "core/games/play.h"
#include "core/pet/unlocks.h"
#include "ui/bubble_queue.h"
#include "ui/slime_window.h"

namespace wobblet {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

Message plain(const QString& text, int ttl_ms) {
    Message m;
    m.text = text;
    m.priority = Priority::COMPLAINT;
    m.ttl_ms = ttl_ms;
    return m;
}

} // namespace

bool SlimeApp::offer_to_play() {
    LocalDateTime t = now();
    if (!play::wants_to_play(state, settings.ask_to_play, t, bored_after_hours_))
        return false;
    play::invited(state, t);
    window->react("happy");
    Message m;
    m.text = QStringLiteral("¿Jugamos? 🎮");
    m.priority = Priority::COMPLAINT;
    m.actions = {YES, NO};
    m.key = QString::fromLatin1(INVITE_KEY);
    m.on_action = [this](const QString& key) { on_invite_answer(key); };
    bubbles->push(std::move(m));
    return true;
}

void SlimeApp::on_invite_answer(const QString& key) {
    // A second click on the question while it fades out answers nothing more.
    if (bubbles->active_key() != QLatin1String(INVITE_KEY))
        return;
    bubbles->cancel(QString::fromLatin1(INVITE_KEY));
    if (key == YES.key) {
        play::accepted(state, now());
        on_play(best_game());
    } else {
        play::declined(state, now());
        say(QStringLiteral("¡Vale! Otro rato 😌"), 3000);
    }
    after_change();
}

std::string SlimeApp::best_game() const {
    auto games = unlocks::available(state.level, unlocks::GAME);
    return games.empty() ? std::string(rps::EASY) : games.back().key;
}

void SlimeApp::on_play(const std::string& key) {
    if (!unlocks::is_unlocked(unlocks::GAME, key, state.level))
        return;
    if (state.asleep) {
        say(QStringLiteral("Zzz... despiértame primero 😴"));
        return;
    }
    if (state.energy < rps::ENERGY_COST) {
        say(QStringLiteral("Estoy agotado, ¿comemos algo mejor? 😪"));
        return;
    }
    LocalDateTime t = now();
    // Read as the play rules read their times: one carrying a zone offset counts as never.
    if (auto last = parse_iso(state.last_play, Zones::Refuse);
        last && t - *last < std::chrono::minutes(rps::COOLDOWN_MINUTES)) {
        say(QStringLiteral("Déjame descansar un poco entre partidas 😅"));
        return;
    }
    // A match still set is replaced, and its question with it: one question at a time. An
    // invitation still on screen has been answered by this start.
    if (match)
        bubbles->cancel(QString::fromLatin1(PLAY_KEY));
    bubbles->cancel(QString::fromLatin1(INVITE_KEY));
    match.emplace();
    match->difficulty = key;
    state.energy = std::max(0.0, state.energy - rps::ENERGY_COST);
    // The cooldown runs from the start of a match.
    state.last_play = to_iso(t);
    window->react("happy");
    // Not saved yet, but the "bored" emote goes at once.
    refresh_hud();
    ask_throw();
}

void SlimeApp::ask_throw() {
    // A round report still on screen when its match has gone asks nothing.
    if (!match)
        return;
    Message m;
    m.text = QStringLiteral("¿Piedra, papel o tijera?");
    if (match->player_score != 0 || match->slime_score != 0)
        m.text += QStringLiteral("  (%1\u2013%2)").arg(match->player_score).arg(match->slime_score);
    m.priority = Priority::COMPLAINT;
    for (rps::Throw t : rps::THROWS)
        m.actions.append({qs(rps::label(t)), qs(rps::value(t))});
    m.key = QString::fromLatin1(PLAY_KEY);
    m.on_action = [this](const QString& key) { on_throw(key); };
    bubbles->push(std::move(m));
}

void SlimeApp::on_throw(const QString& key) {
    // Only the question on screen plays a round: a second click while it fades out does not.
    if (!match || bubbles->active_key() != QLatin1String(PLAY_KEY))
        return;
    auto player = rps::throw_from_value(key.toStdString());
    // play() throws on a finished match; nothing may leave a bubble's button handler.
    if (!player || match->finished())
        return;
    rps::RoundResult round = match->play(*player, options_.rng);
    bubbles->cancel(QString::fromLatin1(PLAY_KEY));
    window->react(round.outcome == rps::Outcome::WIN ? "happy" : "talk");
    if (!round.finished) {
        Message report = plain(qs(round.describe()), 2600);
        report.on_dismiss = [this] { ask_throw(); };
        bubbles->push(std::move(report));
        return;
    }

    rps::Match done = std::move(*match);
    match.reset();
    int levels = state.add_exp(done.reward_exp());
    QString closing = qs(done.summary());
    if (done.player_won()) {
        ++state.play_wins;
        QString food = grant_food(1);
        if (!food.isEmpty())
            closing += QStringLiteral("\n") + food;
    } else {
        ++state.play_losses;
    }
    bubbles->push(plain(qs(round.describe()) + QStringLiteral("\n\n") + closing, 6000));
    level_up(levels);
    after_change();
}

} // namespace wobblet
