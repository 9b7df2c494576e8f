// The controller hosting the reminders panel and the settings dialog.
#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimeEdit>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include "app/controller/controller_fixture.h"
#include "app/controller/slime_app.h"
#include "core/command/control_request.h"
#include "platform/sound.h"
#include "platform/taskbar.h"
#include "support/modal.h"
#include "support/temp_dir.h"
#include "ui/fx.h"
#include "ui/hud.h"
#include "ui/reminders_panel.h"
#include "ui/settings_dialog.h"
#include "ui/slime_window.h"
#include "ui/sprite.h"
#include "ui/tray.h"

namespace wobblet {
namespace {

using test::settle;

class Hosting : public test::Controller {
protected:
    // A started controller over the given reminders.json, with a pet that stays put, so
    // where it stands after a dialog is where it was placed.
    SlimeApp& start_with(const std::string& reminders_json) {
        test::spit(dir_.path() / "settings.json", R"({"wander": false})");
        return Controller::start_with(reminders_json);
    }
    fs::path reminders_file() const { return dir_.path() / "reminders.json"; }

    // Where the pet stands when placed at its remembered anchor.
    static int anchored_x(SlimeApp& app) {
        const QRect band = app.window->baseline_rect();
        const double span = std::max(1, band.width() - app.window->width());
        return band.left() + int(app.settings.anchor_x * span);
    }

    // Opens the settings from the gear, lets `change` set controls, and presses OK.
    void change_settings(SlimeApp& app, std::function<void(SettingsDialog&)> change) {
        when_modal<SettingsDialog>([change = std::move(change)](SettingsDialog& d) {
            change(d);
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        emit app.window->settings_requested();
    }
};

const std::string TWO = R"([
  {"id": "a", "text": "Pagar la luz", "due": "2026-12-15T09:00:00"},
  {"id": "b", "text": "Llamar", "due": "2026-12-15T18:00:00"}
])";

TEST_F(Hosting, OnePanelBroughtBackRefreshedAndRebuiltAfterClosing) {
    SlimeApp& app = start_with(TWO);
    EXPECT_EQ(app.panel(), nullptr);
    emit app.window->reminders_requested(); // the HUD's clock button or a double click
    RemindersPanel* panel = app.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isModal());
    EXPECT_EQ(panel->parentWidget(), nullptr);
    EXPECT_EQ(panel->model->rowCount(), 2);

    app.store->add(Reminder("Nuevo", now_, now_));
    panel->filter->setCurrentText("Todos");
    app.open_reminders();
    EXPECT_EQ(app.panel(), panel);
    EXPECT_EQ(panel->model->rowCount(), 3);

    panel->reject(); // Escape or the close button
    settle();
    EXPECT_EQ(app.panel(), nullptr);
    app.open_reminders();
    ASSERT_NE(app.panel(), nullptr);
    EXPECT_EQ(app.panel()->filter->currentText(), "Pendientes");
}

TEST_F(Hosting, PanelChangesReachTheHudAndStateJson) {
    SlimeApp& app = start_with(TWO);
    app.open_reminders();
    ASSERT_FALSE(fs::exists(dir_.path() / "state.json"));
    const int pending_before = app.hud->pending;
    app.panel()->table->setCurrentIndex(app.panel()->model->index(0, 0));
    app.panel()->complete_selected();
    EXPECT_EQ(app.hud->pending, pending_before - 1);
    EXPECT_TRUE(fs::exists(dir_.path() / "state.json"));
    EXPECT_EQ(app.state.exp, 0); // completing from the panel earns nothing
}

TEST_F(Hosting, AnOpenPanelFollowsAReloadOfTheFile) {
    SlimeApp& app = start_with(TWO);
    app.open_reminders();
    std::ofstream(reminders_file(), std::ios::binary)
        << R"([{"id": "c", "text": "Escrito a mano", "due": "2026-12-16T09:00:00"}])";
    app.on_file_changed();
    ASSERT_EQ(app.panel()->model->rowCount(), 1);
    EXPECT_EQ(app.panel()->model->index(0, 0).data().toString(), "Escrito a mano");
}

// The panel stays open while the bubbles and the command line change reminders: its rows
// follow at once, on the reminder the user had chosen, so its buttons act on what is true.
TEST_F(Hosting, AnOpenPanelFollowsTheBubblesAndTheCommandLine) {
    SlimeApp& app = start_with(R"([
  {"id": "regar", "text": "Regar", "due": "2026-12-15T09:58:00"},
  {"id": "llamar", "text": "Llamar", "due": "2026-12-15T18:00:00"},
  {"id": "cenar", "text": "Cenar", "due": "2026-12-15T09:59:00"}
])");
    app.open_reminders();
    RemindersPanel& panel = *app.panel();
    int changed = 0;
    QObject::connect(&panel, &RemindersPanel::changed, [&] { ++changed; });
    panel.filter->setCurrentText("Todos");
    const auto row_of = [&](const char* id) { return panel.model->row_of(id); };
    const auto status = [&](const char* id) {
        return panel.model->index(row_of(id), RemindersModel::STATUS).data().toString();
    };
    const auto when = [&](const char* id) {
        return panel.model->index(row_of(id), RemindersModel::WHEN).data().toString();
    };
    panel.table->setCurrentIndex(panel.model->index(row_of("regar"), 0));

    app.tick_reminders();
    ASSERT_EQ(app.bubbles->active_key(), QStringLiteral("regar"));
    app.on_reminder_action(DONE.key, "regar"); // "Hecho" in the bubble
    EXPECT_EQ(status("regar"), "Hecho");
    EXPECT_EQ(panel.table->currentIndex().row(), row_of("regar"));
    panel.complete_selected(); // already done: nothing to do, and nothing pretends otherwise
    EXPECT_EQ(changed, 0);

    app.tick_reminders();
    ASSERT_TRUE(app.nag_session);
    ASSERT_EQ(app.nag_session->reminder_id, "cenar");
    app.on_reminder_action(SNOOZE.key, "cenar"); // "Posponer 10 min"
    EXPECT_EQ(status("cenar"), "Pospuesto");
    EXPECT_EQ(when("cenar"), "15/12/2026 10:10");

    const auto reply = read_reply(app.run_request({"rm", "llamar"}));
    ASSERT_TRUE(std::holds_alternative<Reply>(reply));
    EXPECT_EQ(std::get<Reply>(reply).status, 0);
    EXPECT_EQ(row_of("llamar"), -1);
    EXPECT_EQ(panel.model->rowCount(), 2);
    EXPECT_EQ(panel.filter->currentText(), "Todos");
}

TEST_F(Hosting, ChangingOnlyTheScaleReloadsTheSheetAndReplacesThePet) {
    SlimeApp& app = start_with("[]");
    const SpriteSheet* before = app.sheet.get();
    const QSize size = app.window->size();
    app.level_up(1); // the aura's window exists, drawn at the old scale
    ASSERT_NE(app.fx(), nullptr);
    change_settings(app, [](SettingsDialog& d) { d.scale->setValue(3); });
    EXPECT_EQ(app.fx(), nullptr);
    EXPECT_NE(app.sheet.get(), before);
    EXPECT_EQ(app.sheet->scale(), 3);
    EXPECT_EQ(&app.window->sheet(), app.sheet.get());
    EXPECT_EQ(app.window->size(), app.window->content_size());
    EXPECT_GT(app.window->height(), size.height());
    EXPECT_EQ(app.window->x(), anchored_x(app));
    EXPECT_EQ(app.window->y(), app.window->baseline_rect().top());
    EXPECT_EQ(app.settings.scale, 3);
}

TEST_F(Hosting, ChangingOnlyQuietHoursKeepsTheSheetAndPutsThePetBackAtItsAnchor) {
    SlimeApp& app = start_with("[]");
    const SpriteSheet* before = app.sheet.get();
    const int home = app.window->x();
    app.window->move(home + 40, app.window->y());
    change_settings(app, [](SettingsDialog& d) { d.dnd_start->setTime(QTime(22, 0)); });
    EXPECT_EQ(app.settings.dnd_start, "22:00");
    EXPECT_EQ(app.sheet.get(), before);
    EXPECT_EQ(app.window->x(), home);
    EXPECT_EQ(app.window->x(), anchored_x(app));
}

TEST_F(Hosting, HudSoundOpacityAndTintTakeEffect) {
    SlimeApp& app = start_with("[]");
    app.state.level = 10;
    app.settings.opacity = 0.5;
    const int stops = sound_->stops;
    change_settings(app, [](SettingsDialog& d) {
        d.hud_mode->setCurrentText("Oculto");
        d.sound->setChecked(false);
        d.tint->setCurrentText("Azul");
    });
    EXPECT_FALSE(app.hud->visible);
    EXPECT_EQ(sound_->stops, stops + 1);
    EXPECT_NEAR(app.window->windowOpacity(), 0.5, 0.01); // kept in 8 bits
    EXPECT_EQ(app.sheet->tint(), "#7FB6FF");
    EXPECT_EQ(app.sheet->scale(), 2);

    // Below the tints' level the dialog offers none, so OK clears it and the pet is untinted.
    app.state.level = 9;
    change_settings(app, [](SettingsDialog&) {});
    EXPECT_EQ(app.settings.tint, "");
    EXPECT_EQ(app.sheet->tint(), "");
}

TEST_F(Hosting, ChangingThePositionOrTheScreenPlacesThePetOnTheNewBand) {
    struct Case {
        const char* what;
        std::function<void(Settings&)> before;
        std::function<void(SettingsDialog&)> change;
        QPoint shift;
    } cases[] = {
        // From the taskbar's bottom row up to the work area's.
        {"Posicion",
         [](Settings&) {},
         [](SettingsDialog& d) { d.mode->setCurrentText("Libre por el escritorio"); },
         {0, -40}},
        // From the screen on the right back to the main one.
        {"Pantalla",
         [](Settings& s) { s.screen_name = "HDMI-9"; },
         [](SettingsDialog& d) { d.screen->setCurrentText("Principal"); },
         {-800, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app_.reset();
        settle();
        SlimeApp& app = start_with("[]");
        c.before(app.settings);
        // Two screens side by side, each with a 40-row taskbar at the bottom.
        app.window->set_placement_source([&app](QScreen*, std::string_view mode, int height) {
            const int left = app.settings.screen_name.empty() ? 0 : 800;
            return resolve(Rect{left, 0, 800, 600}, Rect{left, 0, 800, 560}, mode, height,
                           [] { return false; });
        });
        app.window->place_initial();
        const QPoint first = app.window->pos();
        change_settings(app, c.change);
        EXPECT_EQ(app.window->pos(), first + c.shift);
        EXPECT_EQ(app.window->y(), app.window->baseline_rect().top());
        EXPECT_EQ(app.window->x(), anchored_x(app));
    }
}

// The tray shows the sheet's first idle frame as cut, whatever the scale; a tint changes it.
TEST_F(Hosting, TheTrayIconFollowsATintChange) {
    SlimeApp& app = start_with("[]");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.tray != nullptr; }, 5000));
    app.state.level = 10;
    for (const char* tint : {"Rosa", "Azul", "Sin tinte"}) {
        SCOPED_TRACE(tint);
        const QImage before = app.sheet->pixmap("idle", 0).toImage();
        change_settings(app, [tint](SettingsDialog& d) { d.tint->setCurrentText(QString::fromUtf8(tint)); });
        const QPixmap& frame = app.sheet->pixmap("idle", 0);
        ASSERT_NE(frame.toImage(), before);
        EXPECT_EQ(app.tray->icon().icon().pixmap(frame.size()).toImage(), frame.toImage());
    }
}

TEST_F(Hosting, CancelLeavesTheSheetAndTheFilesAlone) {
    SlimeApp& app = start_with("[]");
    const SpriteSheet* before = app.sheet.get();
    when_modal<SettingsDialog>([](SettingsDialog& d) {
        d.scale->setValue(4);
        d.reject();
    });
    app.open_settings();
    EXPECT_EQ(app.sheet.get(), before);
    EXPECT_EQ(app.settings.scale, 2);
    std::ifstream in(dir_.path() / "settings.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"wander": false})");
}

} // namespace
} // namespace wobblet
