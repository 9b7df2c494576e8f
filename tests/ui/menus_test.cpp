// The shared pet menu and the tray icon.
#include "ui/menus.h"

#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QStringList>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include "core/pet/stats.h"
#include "support/qt_print.h"
#include "ui/tray.h"

namespace wobblet {
namespace {

// One line per entry: "---" for a separator, "(off) " before a disabled entry, "[x] " or
// "[ ] " before a checkable one, " >" after a submenu's title.
QStringList lines(const QMenu& menu) {
    QStringList out;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("---");
            continue;
        }
        QString line;
        if (!a->isEnabled())
            line += QStringLiteral("(off) ");
        if (a->isCheckable())
            line += a->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
        line += a->text();
        if (a->menu())
            line += QStringLiteral(" >");
        out << line;
    }
    return out;
}

// The menu owns what is returned, and populate() builds the submenus anew, so look one up again
// after each refill. A missing title throws, which fails the test with that title in the message.
QMenu& submenu(const QMenu& menu, const QString& title) {
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == title)
            return *a->menu();
    throw std::runtime_error("no submenu " + title.toStdString());
}

// The text must be the whole label, with any stock count or level note. Null means there is no
// such entry, which the sync test relies on.
QAction* entry(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QStringList u8(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// The handlers write what they were called with into one list, so a single comparison checks the
// keys, the order and the number of calls. sync_now is left unset here, and the menu then has no
// entry for it.
class Menus : public ::testing::Test {
protected:
    Menus() {
        callbacks.feed = [this](const std::string& id) { calls.push_back("feed " + id); };
        callbacks.play = [this](const std::string& key) { calls.push_back("play " + key); };
        callbacks.trick = [this](const std::string& key) { calls.push_back("trick " + key); };
        callbacks.reminders = [this] { calls.push_back("reminders"); };
        callbacks.settings = [this] { calls.push_back("settings"); };
        callbacks.quit = [this] { calls.push_back("quit"); };
        callbacks.toggle_dnd = [this](bool on) { calls.push_back(on ? "dnd on" : "dnd off"); };
    }

    PetState state;
    MenuCallbacks callbacks;
    std::vector<std::string> calls;
};

TEST_F(Menus, LevelOneWithTwoBerriesAndABread) {
    // Entered in the other order: the menu follows the catalogue.
    state.inventory = {{"bread", 1}, {"berry", 2}};
    // Built without a parent, so nothing else deletes the menu and the test has to own it.
    std::unique_ptr<QMenu> menu(build_menu(nullptr, state, callbacks));

    EXPECT_EQ(lines(*menu), u8({"Alimentar >", "Jugar >", "Trucos >", "---", "Recordatorios...", "Ajustes...",
                                "---", "[ ] No molestar", "---", "Salir"}));
    // Foods in stock come first, then a separator and the foods still locked, each with the level
    // that opens it.
    EXPECT_EQ(lines(submenu(*menu, "Alimentar")),
              u8({"🫐 Baya  ×2", "🍞 Pan  ×1", "---", "(off) 🍮 Gelatina  (Nivel 3)",
                  "(off) 🍲 Sopa  (Nivel 5)", "(off) 🍰 Pastel  (Nivel 8)", "(off) 🧪 Elixir  (Nivel 12)"}));
    EXPECT_EQ(lines(submenu(*menu, "Jugar")),
              u8({"Piedra, papel o tijera", "(off) Piedra, papel o tijera (difícil)  (Nivel 7)"}));
    EXPECT_EQ(lines(submenu(*menu, "Trucos")),
              u8({"Saludar", "(off) Saltar  (Nivel 3)", "(off) Bailar  (Nivel 5)"}));
    EXPECT_TRUE(calls.empty());
}

TEST_F(Menus, EntriesCallTheirHandlersWithTheirKeys) {
    // Level 5 is exactly what soup and dancing ask for, so this also shows that the level named in
    // a label is itself enough.
    state.level = 5;
    state.inventory = {{"soup", 1}};
    std::unique_ptr<QMenu> menu(build_menu(nullptr, state, callbacks));
    entry(submenu(*menu, "Alimentar"), QString::fromUtf8("🍲 Sopa  ×1"))->trigger();
    entry(submenu(*menu, "Jugar"), "Piedra, papel o tijera")->trigger();
    entry(submenu(*menu, "Trucos"), "Bailar")->trigger();
    entry(*menu, "Recordatorios...")->trigger();
    entry(*menu, "Ajustes...")->trigger();
    // The entry is checkable and flips with each trigger, so the first call reports on and the
    // second off.
    entry(*menu, "No molestar")->trigger();
    entry(*menu, "No molestar")->trigger();
    entry(*menu, "Salir")->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"feed soup", "play rps_easy", "trick dance", "reminders",
                                               "settings", "dnd on", "dnd off", "quit"}));
    // A locked entry cannot be chosen.
    EXPECT_FALSE(
        entry(submenu(*menu, "Jugar"), QString::fromUtf8("Piedra, papel o tijera (difícil)  (Nivel 7)"))
            ->isEnabled());
}

TEST_F(Menus, HigherLevelsOpenEverythingTheyReach) {
    state.level = 7;
    std::unique_ptr<QMenu> menu(build_menu(nullptr, state, callbacks));
    EXPECT_EQ(lines(submenu(*menu, "Jugar")),
              u8({"Piedra, papel o tijera", "Piedra, papel o tijera (difícil)"}));
    EXPECT_EQ(lines(submenu(*menu, "Trucos")), u8({"Saludar", "Saltar", "Bailar"}));

    // Every food open: the stock alone, with no separator after it.
    state.level = 12;
    // Foods that are open but not in stock are left out altogether: soup and cake are unlocked at
    // level 12, yet only the two with a count appear.
    state.inventory = {{"elixir", 9}, {"berry", 1}};
    populate(menu.get(), state, callbacks);
    EXPECT_EQ(lines(submenu(*menu, "Alimentar")), u8({"🫐 Baya  ×1", "🧪 Elixir  ×9"}));
}

TEST_F(Menus, WithoutStockOnlyTheHintAndNoLockedFoods) {
    struct Case {
        const char* what;
        foods::Inventory inventory;
    } cases[] = {
        {"empty", {}},
        {"counts of 0 and unknown keys", {{"berry", 0}, {"pizza", 3}}},
    };
    for (const auto& c : cases) {
        // The pet is still at level 1, where four foods are locked. Without stock they are dropped
        // too, and the hint stands alone.
        state.inventory = c.inventory;
        std::unique_ptr<QMenu> food(build_food_menu(nullptr, state, callbacks));
        EXPECT_EQ(lines(*food), u8({"(off) Sin comida — completa un recordatorio"})) << c.what;
    }
    // A zero count next to real stock is left out as well.
    state.inventory = {{"berry", 0}, {"bread", 2}};
    std::unique_ptr<QMenu> food(build_food_menu(nullptr, state, callbacks));
    EXPECT_EQ(lines(*food).first(), QString::fromUtf8("🍞 Pan  ×2"));
    // One food in stock, the separator and four locked foods.
    EXPECT_EQ(lines(*food).size(), 6);
}

TEST_F(Menus, FoodMenuIsItsOwnMenuWithTheSubmenusEntries) {
    state.inventory = {{"berry", 2}};
    std::unique_ptr<QMenu> full(build_menu(nullptr, state, callbacks));
    std::unique_ptr<QMenu> food(build_food_menu(nullptr, state, callbacks));
    EXPECT_EQ(lines(*food), lines(submenu(*full, "Alimentar")));
    // A menu that opens by itself has no parent entry to name, unlike the "Alimentar" submenu with
    // the same entries.
    EXPECT_TRUE(food->title().isEmpty());
    food->actions().first()->trigger();
    EXPECT_EQ(calls, std::vector<std::string>{"feed berry"});
}

TEST_F(Menus, DoNotDisturbEntry) {
    // Ticked from the start when on, and building it switches nothing.
    std::unique_ptr<QMenu> menu(build_menu(nullptr, state, callbacks, true));
    EXPECT_TRUE(entry(*menu, "No molestar")->isChecked());
    populate(menu.get(), state, callbacks, false);
    EXPECT_FALSE(entry(*menu, "No molestar")->isChecked());
    populate(menu.get(), state, callbacks, true);
    // Setting the tick while filling the menu must not reach the handler, or each refill would
    // switch the mode by itself.
    EXPECT_TRUE(calls.empty());
    entry(*menu, "No molestar")->trigger();
    EXPECT_EQ(calls, std::vector<std::string>{"dnd off"});

    // Without the handler there is no entry: one separator between "Ajustes..." and "Salir".
    callbacks.toggle_dnd = nullptr;
    populate(menu.get(), state, callbacks, true);
    // mid(4) skips the three submenus and the separator after them.
    EXPECT_EQ(lines(*menu).mid(4), QStringList({"Recordatorios...", "Ajustes...", "---", "Salir"}));
}

TEST_F(Menus, SincronizarAhoraFollowsAjustesOnlyWhileATaskListIsSynced) {
    std::unique_ptr<QMenu> menu(build_menu(nullptr, state, callbacks));
    EXPECT_EQ(entry(*menu, "Sincronizar ahora"), nullptr);
    callbacks.sync_now = [this] { calls.push_back("sync"); };
    populate(menu.get(), state, callbacks);
    EXPECT_EQ(lines(*menu).mid(4, 3), QStringList({"Recordatorios...", "Ajustes...", "Sincronizar ahora"}));
    // The handler is present from here on, so building the menu could have called it; only the
    // trigger below may.
    EXPECT_TRUE(calls.empty()) << "building syncs nothing";
    entry(*menu, "Sincronizar ahora")->trigger();
    EXPECT_EQ(calls, std::vector<std::string>{"sync"});
}

TEST_F(Menus, RefillingShowsNewUnlocksAndLeavesNoOldSubmenus) {
    std::unique_ptr<QMenu> menu(build_menu(nullptr, state, callbacks));
    // QMenu::clear() removes the actions but does not delete submenus that are children of the
    // menu. Unless populate() deletes them itself, six fillings would leave 18 submenus instead of
    // 3.
    for (int i = 0; i < 5; ++i)
        populate(menu.get(), state, callbacks);
    EXPECT_EQ(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 3);
    // Three submenus, three separators, and the entries for reminders, settings, do not disturb
    // and quitting.
    EXPECT_EQ(menu->actions().size(), 10);

    state.level = 3;
    populate(menu.get(), state, callbacks);
    EXPECT_EQ(lines(submenu(*menu, "Trucos")), u8({"Saludar", "Saltar", "(off) Bailar  (Nivel 5)"}));
}

TEST_F(Menus, TrayClickAndMenuRefill) {
    int refills = 0;
    // A plain pointer, unlike in the other tests, because the menu is handed to the tray, which
    // must give back this same object as its context menu.
    QMenu* menu = build_menu(nullptr, state, callbacks);
    Tray tray(QIcon(), menu, [&](QMenu& m) {
        EXPECT_EQ(&m, menu);
        ++refills;
        // The level rises inside the refill, so the unlocked game seen further down can only come
        // from a menu filled at that moment.
        state.level = 7;
        populate(&m, state, callbacks);
    });
    EXPECT_EQ(tray.icon().toolTip(), QStringLiteral("Wobblet"));
    EXPECT_EQ(tray.icon().contextMenu(), menu);

    QSignalSpy clicks(&tray, &Tray::triggered);
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                        QSystemTrayIcon::Unknown})
        emit tray.icon().activated(reason);
    EXPECT_EQ(clicks.count(), 0);
    emit tray.icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks.count(), 1);

    // Filled afresh just before it opens.
    emit menu->aboutToShow();
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(lines(submenu(*menu, "Jugar")),
              u8({"Piedra, papel o tijera", "Piedra, papel o tijera (difícil)"}));

    // Without a refill function the menu is left as built.
    Tray plain(QIcon(), build_menu(nullptr, state, callbacks));
    emit plain.menu()->aboutToShow();
    // Still 1: opening the second tray's menu does not reach the first tray's refill function.
    EXPECT_EQ(refills, 1);
}

} // namespace
} // namespace wobblet
