/*
 * Fills Qt menus from a pet state and wires each open entry to one of the caller's callbacks.
 * build_menu only allocates and leaves the work to populate, which hands the food submenu to
 * fill_food_menu and the games and tricks to fill_unlocks; build_food_menu reuses the same food
 * filler for a menu of its own. Level, stock and the do-not-disturb tick are read once, while
 * filling, so a changed pet shows only after another populate.
 */
#include "ui/menus.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include "core/pet/foods.h"
#include "core/pet/stats.h"
#include "core/pet/unlocks.h"

namespace wobblet {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Open entries of a kind in table order, then the locked ones disabled, with no separator.
void fill_unlocks(QMenu* menu, int level, const char* kind,
                  const std::function<void(const std::string&)>& handler) {
    for (const auto& unlock : unlocks::available(level, kind)) {
        QAction* action = menu->addAction(qs(unlock.label()));
        // The lambda keeps its own copy of the handler, so the caller's MenuCallbacks may be gone
        // when the entry is clicked. With the menu as context object, the connection ends when the
        // menu is destroyed.
        QObject::connect(action, &QAction::triggered, menu, [handler, key = unlock.key] { handler(key); });
    }
    for (const auto& unlock : unlocks::locked(level, kind))
        menu->addAction(qs(unlock.locked_label()))->setEnabled(false);
}

} // namespace

QMenu* build_menu(QWidget* parent, const PetState& state, const MenuCallbacks& callbacks, bool dnd) {
    return populate(new QMenu(parent), state, callbacks, dnd);
}

QMenu* populate(QMenu* menu, const PetState& state, const MenuCallbacks& callbacks, bool dnd) {
    menu->clear();
    // clear() leaves the submenus' widgets behind; a menu refilled before every opening
    // would gather them.
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete old;

    fill_food_menu(menu->addMenu(QStringLiteral("Alimentar")), state, callbacks);
    fill_unlocks(menu->addMenu(QStringLiteral("Jugar")), state.level, unlocks::GAME, callbacks.play);
    fill_unlocks(menu->addMenu(QStringLiteral("Trucos")), state.level, unlocks::TRICK, callbacks.trick);
    menu->addSeparator();
    // The reminders, settings and quit callbacks are connected without a test, unlike sync_now and
    // toggle_dnd, so they must be set: calling an empty std::function throws.
    QObject::connect(menu->addAction(QStringLiteral("Recordatorios...")), &QAction::triggered, menu,
                     [f = callbacks.reminders] { f(); });
    QObject::connect(menu->addAction(QStringLiteral("Ajustes...")), &QAction::triggered, menu,
                     [f = callbacks.settings] { f(); });
    if (callbacks.sync_now)
        QObject::connect(menu->addAction(QStringLiteral("Sincronizar ahora")), &QAction::triggered, menu,
                         [f = callbacks.sync_now] { f(); });
    if (callbacks.toggle_dnd) {
        menu->addSeparator();
        QAction* dnd_action = menu->addAction(QStringLiteral("No molestar"));
        dnd_action->setCheckable(true);
        // Ticked before the handler is connected, so building never switches anything.
        dnd_action->setChecked(dnd);
        QObject::connect(dnd_action, &QAction::toggled, menu, [f = callbacks.toggle_dnd](bool on) { f(on); });
    }
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Salir")), &QAction::triggered, menu,
                     [f = callbacks.quit] { f(); });
    return menu;
}

QMenu* build_food_menu(QWidget* parent, const PetState& state, const MenuCallbacks& callbacks) {
    auto* menu = new QMenu(parent);
    fill_food_menu(menu, state, callbacks);
    return menu;
}

void fill_food_menu(QMenu* menu, const PetState& state, const MenuCallbacks& callbacks) {
    bool stocked = false;
    for (const auto& food : foods::CATALOG) {
        const int count = state.inventory.get(food.id);
        if (count <= 0)
            continue;
        stocked = true;
        QAction* action = menu->addAction(qs(food.label()) + QStringLiteral("  \u00d7%1").arg(count));
        QObject::connect(action, &QAction::triggered, menu, [f = callbacks.feed, id = food.id] { f(id); });
    }
    if (!stocked) {
        menu->addAction(QStringLiteral("Sin comida \u2014 completa un recordatorio"))->setEnabled(false);
        // With nothing in stock the hint stands alone: the foods still locked are not listed
        // either.
        return;
    }
    auto ahead = unlocks::locked(state.level, unlocks::FOOD);
    // Tested before the separator is added, so that one appears only when locked foods follow it.
    if (ahead.empty())
        return;
    menu->addSeparator();
    for (const auto& unlock : ahead)
        menu->addAction(qs(unlock.locked_label()))->setEnabled(false);
}

} // namespace wobblet
