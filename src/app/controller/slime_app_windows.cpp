// The reminders panel and the settings dialog, hosted by the controller.
#include <QApplication>
#include <QScreen>

#include "app/controller/slime_app.h"
#include "core/pet/unlocks.h"
#include "platform/sound.h"
#include "ui/bubble_queue.h"
#include "ui/hud.h"
#include "ui/reminders_panel.h"
#include "ui/settings_dialog.h"
#include "ui/slime_window.h"
#include "ui/sprite.h"

namespace wobblet {

void SlimeApp::PanelDeleter::operator()(RemindersPanel* panel) const {
    // Gone with the controller: no finished signal may reach it any more.
    panel->disconnect();
    delete panel;
}

void SlimeApp::open_reminders() {
    if (!panel_) {
        // Its table is made once, here; from then on it follows the store by itself.
        panel_.reset(new RemindersPanel(*store, nullptr, options_.clock));
        connect(panel_.get(), &RemindersPanel::changed, this, &SlimeApp::after_change);
        connect(panel_.get(), &RemindersPanel::changed, this, &SlimeApp::schedule_sync);
        if (sync_configured())
            panel_->set_sync_hooks({[this] { sync_now(); }, [this] { return sync_state(); }});
        connect(panel_.get(), &QDialog::finished, this, &SlimeApp::close_panel);
        offer_calendar(*panel_);
    } else {
        panel_->refresh(); // "Estado" as of now
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void SlimeApp::close_panel() {
    // finished is emitted from inside the panel: it goes once control has left it.
    // The store may go before it does.
    if (panel_) {
        panel_->stop_following();
        panel_.release()->deleteLater();
    }
}

void SlimeApp::open_settings() {
    QStringList screens;
    for (QScreen* s : QGuiApplication::screens())
        screens << s->name();
    SettingsDialog dialog(settings, screens, state.level);
    connect(&dialog, &SettingsDialog::applied, this, &SlimeApp::apply_settings);
    offer_calendar(dialog);
    offer_sync(dialog);
    // Modal from its first showing: exec() on a dialog already shown would not make it so.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    dialog.exec();
}

std::string SlimeApp::wanted_tint() const {
    return unlocks::tint_colour(settings.tint, state.level);
}

void SlimeApp::apply_settings() {
    window->setWindowOpacity(settings.opacity);
    hud->visible = settings.hud_mode != "hidden";
    if (!settings.sound)
        sound::stop();
    if (sheet->scale() != settings.scale || sheet->tint() != wanted_tint()) {
        std::unique_ptr<SpriteSheet> fresh;
        try {
            fresh = load_sheet();
        } catch (const StartupError&) {
            // The artwork went away while running: the pet keeps the frames it has.
        }
        if (fresh) {
            window->set_sheet(*fresh);
            sheet = std::move(fresh);
            refresh_tray_icon();
            drop_fx();
        }
    }
    window->resize(window->content_size());
    window->refresh_placement();
    window->place_initial();
    window->update();
    bubbles->reanchor();
    watch_calendar();
}

} // namespace wobblet
