// Menus, the tray, feeding, tricks and the emote's shortcuts.
#include <algorithm>

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "app/controller/slime_app.h"
#include "core/pet/foods.h"
#include "core/pet/unlocks.h"
#include "ui/bubble_queue.h"
#include "ui/hud.h"
#include "ui/slime_window.h"
#include "ui/sprite.h"
#include "ui/tray.h"

namespace wobblet {

const std::map<std::string, SlimeApp::Trick, std::less<>> SlimeApp::TRICKS = {
    {"greet", {{{"happy", 0.6}, {"talk", 0.7}}, 0, 2.0}},
    {"hop", {{{"happy", 0.5}, {"idle", 0.3}}, 1, 3.0}},
    {"dance", {{{"happy", 0.45}, {"talk", 0.35}, {"happy", 0.45}, {"talk", 0.35}}, 2, 5.0}},
};

namespace {

QIcon idle_icon(const SpriteSheet& sheet) {
    return QIcon(sheet.pixmap("idle", 0));
}

} // namespace

void SlimeApp::make_menus() {
    menu_callbacks.feed = [this](const std::string& id) { on_feed(id); };
    menu_callbacks.play = [this](const std::string& key) { on_play(key); };
    menu_callbacks.trick = [this](const std::string& key) { on_trick(key); };
    menu_callbacks.reminders = [this] { open_reminders(); };
    menu_callbacks.settings = [this] { open_settings(); };
    menu_callbacks.quit = [this] { quit(); };
    menu_callbacks.toggle_dnd = [this](bool on) { set_dnd(on); };
    window->menu_factory = [this](SlimeWindow& w) { return menu_for(&w); };
}

void SlimeApp::make_tray() {
    // Its do-not-disturb entry starts unticked: the menu is filled afresh before each opening.
    QMenu* tray_menu = build_menu(nullptr, state, menu_callbacks);
    tray = new Tray(
        idle_icon(*sheet), tray_menu, [this](QMenu& menu) { refresh_menu(menu); }, &app_);
    connect(tray, &Tray::triggered, this, &SlimeApp::open_reminders);
}

void SlimeApp::refresh_tray_icon() {
    if (tray)
        tray->set_icon(idle_icon(*sheet));
}

QMenu* SlimeApp::menu_for(QWidget* parent) {
    menu_callbacks.sync_now = sync_configured() ? std::function<void()>([this] { sync_now(); }) : nullptr;
    return build_menu(parent, state, menu_callbacks, dnd_manual);
}

void SlimeApp::refresh_menu(QMenu& menu) {
    menu_callbacks.sync_now = sync_configured() ? std::function<void()>([this] { sync_now(); }) : nullptr;
    populate(&menu, state, menu_callbacks, dnd_manual);
}

void SlimeApp::open_food_menu() {
    QRect food;
    for (const auto& [key, rect] : hud->button_rects())
        if (key == "food")
            food = rect;
    QMenu* menu = build_food_menu(window, state, menu_callbacks);
    food_menu_ = menu;
    menu->exec(window->mapToGlobal(food.bottomLeft()));
    // Whatever was chosen has run by now; the menu goes once its loop has unwound.
    if (food_menu_ == menu)
        food_menu_ = nullptr;
    menu->deleteLater();
}

void SlimeApp::on_feed(const std::string& food_id) {
    std::string id = food_id;
    if (id.empty()) {
        for (const auto& food : foods::CATALOG) {
            if (state.inventory.get(food.id) > 0) {
                id = food.id;
                break;
            }
        }
        if (id.empty()) {
            say(QStringLiteral("No queda comida. ¡Completa un recordatorio! 🍽️"), 4500);
            return;
        }
    }
    foods::FeedResult result = state.feed(id, now());
    if (!result.ok) {
        say(result.reason == "full" ? QStringLiteral("Estoy llenísimo, guárdalo para luego 😌")
                                    : QStringLiteral("No me queda de eso..."),
            4000);
        return;
    }
    window->react(result.levels > 0 ? "happy" : "eat");
    // A level-up's own sound cuts this one off: one channel.
    sound({"eat"});
    level_up(result.levels);
    after_change();
}

void SlimeApp::on_trick(const std::string& key) {
    auto it = TRICKS.find(key);
    if (it == TRICKS.end() || !unlocks::is_unlocked(unlocks::TRICK, key, state.level))
        return;
    const Trick& trick = it->second;
    if (state.asleep) {
        say(QStringLiteral("Zzz... despiértame primero 😴"));
        return;
    }
    if (state.energy < trick.energy) {
        say(QStringLiteral("No me quedan fuerzas para eso 😪"));
        return;
    }
    state.energy = std::max(0.0, state.energy - trick.energy);
    std::vector<SlimeWindow::Step> steps;
    for (const auto& [name, seconds] : trick.steps)
        steps.push_back({name, seconds});
    window->play_sequence(std::move(steps));
    if (trick.hops > 0)
        window->hop();
    for (int i = 1; i < trick.hops; ++i) {
        // Parented to the window, so a hop never outlives the pet.
        auto* later = new QTimer(window);
        later->setSingleShot(true);
        later->setInterval(i * HOP_SPACING_MS);
        connect(later, &QTimer::timeout, window, [w = window, later] {
            w->hop();
            later->deleteLater();
        });
        later->start();
    }
    level_up(state.add_exp(1));
    after_change();
}

void SlimeApp::on_emote_clicked(const QString& key) {
    if (key == QLatin1String("hungry") || key == QLatin1String("sick"))
        open_food_menu();
    else if (key == QLatin1String("bored"))
        on_play(best_game());
    else if (key == QLatin1String("sleepy"))
        on_petted();
}

} // namespace wobblet
