#pragma once
// The slime's menu, one builder for the right click on the pet and for the tray icon, so
// the two never differ. Entries the pet's level has not opened are shown disabled with the
// level that opens them. The menu knows nothing of the controller: it calls MenuCallbacks.

#include <functional>
#include <string>

class QMenu;
class QWidget;

namespace wobblet {

struct PetState;

struct MenuCallbacks {
    std::function<void(const std::string& food_id)> feed;
    std::function<void(const std::string& game_key)> play;
    std::function<void(const std::string& trick_key)> trick;
    std::function<void()> reminders;
    std::function<void()> settings;
    std::function<void()> quit;
    // Optional: without it the menu has no "No molestar" entry.
    std::function<void(bool on)> toggle_dnd;
    // Optional: with it, "Sincronizar ahora" follows "Ajustes..." (a task list is being synced).
    std::function<void()> sync_now;
};

// A new menu filled by populate; owned by parent (or by the caller when parent is null).
QMenu* build_menu(QWidget* parent, const PetState& state, const MenuCallbacks& callbacks, bool dnd = false);
// Empties the menu (its submenus included) and fills it again for this state.
QMenu* populate(QMenu* menu, const PetState& state, const MenuCallbacks& callbacks, bool dnd = false);
// A new menu holding only the food entries.
QMenu* build_food_menu(QWidget* parent, const PetState& state, const MenuCallbacks& callbacks);
// Adds the food entries: the stock, then the foods the level has not opened.
void fill_food_menu(QMenu* menu, const PetState& state, const MenuCallbacks& callbacks);

} // namespace wobblet
