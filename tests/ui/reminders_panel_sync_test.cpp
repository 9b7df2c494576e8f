// The reminders panel's part of the sync: "Sincronizar ahora" and the state line, which the
// controller fills.
#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "ui/reminders_panel.h"

namespace wobblet {
namespace {

const LocalDateTime NOW = make_datetime(2026, 12, 15, 10, 0);

TEST(PanelSync, TheButtonAndTheStateLineComeWithTheHooksAndFollowTheState) {
    TempDir dir;
    ReminderStore store(dir.path() / "reminders.json", NOW);
    RemindersPanel panel(store, nullptr, [] { return NOW; });
    EXPECT_EQ(panel.sync_button, nullptr) << "no account, no button";
    EXPECT_EQ(panel.sync_state, nullptr);

    int syncs = 0;
    QString state = QStringLiteral("Sincronizado hace un momento");
    // The panel pulls the text through the second hook instead of being handed it. The first hook
    // changes what the second will return, so the text expected after the click shows that the
    // state is asked for again once the action has run.
    panel.set_sync_hooks({[&] {
                              ++syncs;
                              state = QStringLiteral("Sincronizando…");
                          },
                          [&] { return state; }});
    ASSERT_NE(panel.sync_button, nullptr);
    ASSERT_NE(panel.sync_state, nullptr);
    EXPECT_EQ(panel.sync_button->text(), "Sincronizar ahora");
    // In a QDialog, Enter presses an auto-default button, so with this on, Enter in a field could
    // start a sync.
    EXPECT_FALSE(panel.sync_button->autoDefault());
    EXPECT_EQ(panel.sync_state->text(), "Sincronizado hace un momento");
    EXPECT_EQ(panel.sync_state->textFormat(), Qt::PlainText) << "a server's words are never markup";

    panel.sync_button->click();
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(panel.sync_state->text(), "Sincronizando…");

    // Changing the variable tells the panel nothing; the label moves on when refresh_sync_state()
    // or the full refresh() reads the hook again.
    state = QStringLiteral("Sincronizado hace 3 min");
    panel.refresh_sync_state();
    EXPECT_EQ(panel.sync_state->text(), "Sincronizado hace 3 min");
    state = QStringLiteral("No puedo sincronizar con cloud.example.com: no contesta (tiempo agotado)");
    panel.refresh();
    EXPECT_EQ(panel.sync_state->text(), state);

    // Given again (the controller's hooks anew): still one button.
    panel.set_sync_hooks({[&] { ++syncs; }, [&] { return state; }});
    // Counted in the widget tree, because sync_button holds one pointer and would not reveal an
    // older button left beside it.
    const auto buttons = panel.findChildren<QPushButton*>();
    EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(),
                            [](QPushButton* b) { return b->text() == QStringLiteral("Sincronizar ahora"); }),
              1);
}

} // namespace
} // namespace wobblet
