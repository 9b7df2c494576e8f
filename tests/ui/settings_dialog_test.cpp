/*
 * Builds the settings dialog from a record, drives its widgets as a user would, and checks what is
 * shown and what OK or Cancel leaves behind. The fixture points the data and config folders at a
 * temporary directory, so the dialog's writes can be looked up on disk. Values go from the
 * Settings record into the widgets when the dialog is built, and return only through accept(),
 * which also saves settings.json, switches the autostart entry and emits applied. One Settings
 * object can pass through several dialogs in a test, each starting from what the last one stored.
 */
#include "ui/settings_dialog.h"

#include <cstdlib>
#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include "platform/autostart.h"
#include "support/env.h"
#include "support/modal.h"
#include "support/temp_dir.h"

namespace wobblet {
namespace {

// Lists the entries in display order, so one comparison checks their number, order and text.
QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// settings.json and the autostart entry both live in this test's own folder.
class SettingsDialogTest : public ::testing::Test {
protected:
    // Both variables must be set before a dialog is built: the autostart box is read from the
    // entry at construction, and OK writes to both places.
    void SetUp() override {
        testenv::put("WOBBLET_DATA_DIR", wobblet::path_text(dir.path() / "data"));
        testenv::put("XDG_CONFIG_HOME", wobblet::path_text(dir.path() / "config"));
    }
    // Runs while dir still exists, since members are destroyed after TearDown, so the variables
    // are given up before the folder they name goes away.
    void TearDown() override {
        testenv::put("WOBBLET_DATA_DIR", std::nullopt);
        testenv::put("XDG_CONFIG_HOME", std::nullopt);
    }
    fs::path settings_file() const { return dir.path() / "data" / "settings.json"; }
    fs::path entry() const { return dir.path() / "config" / "autostart" / "Wobblet.desktop"; }

    TempDir dir;
    Settings settings;
    // The dialog puts "Principal" ahead of these, so HDMI-1 is index 1 and DP-2 is index 2 in its
    // drop-down.
    const QStringList screens{"HDMI-1", "DP-2"};
};

// Each drop-down gets a value other than its first entry, because the first entry is also the
// fallback for an unknown value and would hide a failed lookup.
TEST_F(SettingsDialogTest, ShowsTheStoredValues) {
    settings.mode = "free";
    settings.screen_name = "DP-2";
    settings.scale = 3;
    settings.tint = "pink";
    settings.hud_mode = "hidden";
    settings.hunger_decay_per_hour = 7.5;
    settings.energy_decay_per_hour = 0.25;
    settings.wander = false;
    settings.hide_on_fullscreen = false;
    settings.sound = false;
    settings.dnd_enabled = true;
    settings.dnd_start = "22:30";
    settings.dnd_end = "07:15";
    // The level matters: 10 offers Azul and Rosa, so the stored "pink" can be shown, while at 9
    // the list holds only "Sin tinte".
    SettingsDialog d(settings, screens, 10);
    EXPECT_EQ(d.windowTitle(), "Ajustes de Wobblet");
    EXPECT_EQ(d.minimumWidth(), 400);
    EXPECT_EQ(d.mode->currentText(), "Libre por el escritorio");
    EXPECT_EQ(items(d.screen), (QStringList{"Principal", "HDMI-1", "DP-2"}));
    EXPECT_EQ(d.screen->currentText(), "DP-2");
    EXPECT_EQ(d.scale->value(), 3);
    EXPECT_EQ(d.tint->currentText(), "Rosa");
    EXPECT_EQ(d.hud_mode->currentText(), "Oculto");
    EXPECT_DOUBLE_EQ(d.hunger->value(), 7.5);
    EXPECT_DOUBLE_EQ(d.energy->value(), 0.25);
    EXPECT_EQ(d.hunger->singleStep(), 0.5);
    EXPECT_EQ(d.hunger->maximum(), 50.0);
    EXPECT_FALSE(d.wander->isChecked());
    EXPECT_FALSE(d.hide_on_fullscreen->isChecked());
    EXPECT_FALSE(d.sound->isChecked());
    EXPECT_EQ(d.sound->toolTip(),
              "Suena solo si hay archivos WAV en assets/sounds/\n(levelup, unlock, eat, pet, reminder)");
    EXPECT_TRUE(d.dnd_enabled->isChecked());
    EXPECT_EQ(d.dnd_start->time(), QTime(22, 30));
    EXPECT_EQ(d.dnd_end->time(), QTime(7, 15));
    EXPECT_EQ(d.dnd_start->displayFormat(), "HH:mm");
}

TEST_F(SettingsDialogTest, LabelsChoicesAndRangesFromTopToBottom) {
    SettingsDialog d(settings, screens, 15);
    auto* form = d.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    // The order of this table is part of the test: a field's position here is the form row it must
    // occupy. Fields that are not drop-downs leave choices empty, and it is not compared for them.
    const struct {
        QWidget* field;
        const char* label;
        QStringList choices; // drop-downs only
    } rows[] = {
        {d.mode, "Posicion", {"Sobre la barra de tareas", "Libre por el escritorio"}},
        {d.screen, "Pantalla", {"Principal", "HDMI-1", "DP-2"}},
        {d.scale, "Escala del sprite", {}},
        {d.tint, "Color", {"Sin tinte", "Azul", "Rosa", "Dorado", "Morado"}},
        {d.hud_mode, "HUD", {"Siempre visible", "Oculto"}},
        {d.hunger, "Hambre por hora", {}},
        {d.energy, "Energia por hora", {}},
    };
    int expected_row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Qt reports row -1 for a widget that is not in the form; expected_row starts at 0 and
        // only grows, so a missing field cannot match.
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(r.field, &row, &role);
        EXPECT_EQ(row, expected_row++);
        auto* label = qobject_cast<QLabel*>(form->labelForField(r.field));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(r.label));
        if (auto* box = qobject_cast<QComboBox*>(r.field)) {
            EXPECT_EQ(items(box), r.choices);
        }
    }
    EXPECT_EQ(d.scale->minimum(), 1);
    EXPECT_EQ(d.scale->maximum(), 4);
    for (QDoubleSpinBox* rate : {d.hunger, d.energy}) {
        EXPECT_EQ(rate->minimum(), 0.0);
        EXPECT_EQ(rate->maximum(), 50.0);
        EXPECT_EQ(rate->singleStep(), 0.5);
        EXPECT_EQ(rate->decimals(), 2);
    }

    // Below the form, one under the other: the check boxes, then the quiet hours' row.
#ifdef _WIN32
    const char* autostart = "Arrancar con Windows";
#else
    const char* autostart = "Arrancar con el sistema"; // no Windows to name here
#endif
    const struct {
        QCheckBox* box;
        const char* text;
    } checks[] = {
        {d.wander, "Deambula solo"},
        {d.hide_on_fullscreen, "Esconderse con apps en pantalla completa"},
        {d.sound, "Sonido"},
        {d.autostart, autostart},
        {d.dnd_enabled, "No molestar entre"},
    };
    // The dialog is never shown in this test, so the layout has to be run by hand; without it the
    // positions read below would not be set yet.
    d.layout()->activate();
    // Starts below zero so that a first box at y 0 still passes. The comparison is strict, so two
    // boxes on one line fail: with 10 and then 10, 10 > 10 is false.
    int above = -1;
    for (const auto& c : checks) {
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.text));
        EXPECT_GT(c.box->y(), above) << c.text;
        above = c.box->y();
    }
    // The quiet hours read as a sentence: "No molestar entre" [time] "y" [time].
    QLabel* and_label = nullptr;
    for (QLabel* l : d.findChildren<QLabel*>())
        if (l->text() == "y")
            and_label = l;
    ASSERT_NE(and_label, nullptr);
    EXPECT_LT(d.dnd_enabled->x(), d.dnd_start->x());
    EXPECT_LT(d.dnd_start->x(), and_label->x());
    EXPECT_LT(and_label->x(), d.dnd_end->x());
    for (QTimeEdit* t : {d.dnd_start, d.dnd_end})
        EXPECT_EQ(t->displayFormat(), "HH:mm");
    auto* buttons = d.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

// Follows bad input both ways. A text with no matching entry selects the first one, a number is
// clamped to its range, and a time that does not parse becomes midnight. OK then stores what is
// shown, so the bad values are replaced: scale 9 becomes 4, and "VGA-9" becomes the empty name
// that goes with "Principal".
TEST_F(SettingsDialogTest, UnknownStoredValuesShowTheFirstEntryAndAreWrittenBackSo) {
    settings.mode = "flotando";
    settings.screen_name = "VGA-9";
    settings.scale = 9;
    settings.tint = "gold"; // locked at level 10
    settings.hud_mode = "a veces";
    settings.dnd_start = "25:00";
    settings.dnd_end = "ocho";
    SettingsDialog d(settings, screens, 10);
    EXPECT_EQ(d.mode->currentText(), "Sobre la barra de tareas");
    EXPECT_EQ(d.screen->currentText(), "Principal");
    EXPECT_EQ(d.scale->value(), 4);
    EXPECT_EQ(d.tint->currentText(), "Sin tinte");
    EXPECT_EQ(d.hud_mode->currentText(), "Siempre visible");
    EXPECT_EQ(d.dnd_start->time(), QTime(0, 0));
    EXPECT_EQ(d.dnd_end->time(), QTime(0, 0));

    d.accept();
    EXPECT_EQ(settings.mode, "taskbar");
    EXPECT_EQ(settings.screen_name, "");
    EXPECT_EQ(settings.scale, 4);
    EXPECT_EQ(settings.tint, "");
    EXPECT_EQ(settings.hud_mode, "always");
    EXPECT_EQ(settings.dnd_start, "00:00");
    EXPECT_EQ(settings.dnd_end, "00:00");

    // Reuses the record for the lower bound: -3 is raised to 1.
    settings.scale = -3;
    SettingsDialog low(settings, screens, 10);
    EXPECT_EQ(low.scale->value(), 1);
}

TEST_F(SettingsDialogTest, TintsOfferedFollowTheLevel) {
    struct Case {
        int level;
        QStringList tints;
        bool enabled;
        QString tooltip;
    };
    // Level 9 still has no tints and 10 is the first with them; at 15 Dorado and Morado are there
    // as well. The level is printed on failure because the three cases share their assertions.
    for (const Case& c : {Case{9, {"Sin tinte"}, false, "Se desbloquean en el nivel 10"},
                          Case{10, {"Sin tinte", "Azul", "Rosa"}, true, ""},
                          Case{15, {"Sin tinte", "Azul", "Rosa", "Dorado", "Morado"}, true, ""}}) {
        SettingsDialog d(settings, screens, c.level);
        EXPECT_EQ(items(d.tint), c.tints) << c.level;
        EXPECT_EQ(d.tint->isEnabled(), c.enabled) << c.level;
        EXPECT_EQ(d.tint->toolTip(), c.tooltip) << c.level;
    }
    SettingsDialog d(settings, screens, 15);
    // Chooses by the visible text and expects "purple" in the record, which shows that a key is
    // stored and not the label.
    d.tint->setCurrentText("Morado");
    d.accept();
    EXPECT_EQ(settings.tint, "purple");
}

#ifndef _WIN32 // On Windows the dialog switches the user's real Run value "Wobblet", shared by
               // every test in the wine prefix; the Run value is tested under names of its own
               // in autostart_win_test.cpp.
TEST_F(SettingsDialogTest, AutostartShowsTheSystemsEntryNotTheStoredFlag) {
    // Flag and entry are made to disagree in both directions: a set flag with no entry must show
    // unchecked, then an entry with the flag cleared must show checked.
    settings.autostart = true;
    EXPECT_FALSE(SettingsDialog(settings, screens).autostart->isChecked());
    set_enabled(true);
    settings.autostart = false;
    SettingsDialog d(settings, screens);
    EXPECT_TRUE(d.autostart->isChecked());
#ifdef Q_OS_WIN
    EXPECT_EQ(d.autostart->text(), "Arrancar con Windows");
#else
    EXPECT_EQ(d.autostart->text(), "Arrancar con el sistema");
#endif
}
#endif

TEST_F(SettingsDialogTest, CancelAfterChangingEverythingChangesNothing) {
    const Json before = settings.to_json();
    // Level 15 is needed for tint index 3 (Dorado); at level 10 the list ends at index 2.
    SettingsDialog d(settings, screens, 15);
    QSignalSpy applied(&d, &SettingsDialog::applied);
    d.mode->setCurrentIndex(1);
    d.screen->setCurrentIndex(2);
    d.scale->setValue(4);
    d.tint->setCurrentIndex(3);
    d.hud_mode->setCurrentIndex(1);
    d.hunger->setValue(20);
    d.energy->setValue(30);
    // toggle() changes a box whatever its starting state, so no default can turn one of these
    // steps into a no-op.
    d.wander->toggle();
    d.hide_on_fullscreen->toggle();
    d.sound->toggle();
    d.autostart->toggle();
    d.dnd_enabled->toggle();
    d.dnd_start->setTime(QTime(1, 2));
    d.dnd_end->setTime(QTime(3, 4));
    d.reject();
    EXPECT_EQ(settings.to_json(), before);
    EXPECT_FALSE(fs::exists(settings_file()));
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(applied.count(), 0);
}

TEST_F(SettingsDialogTest, OkWritesTheRecordTheFileAndTheEntry) {
    // A key the dialog has no widget for must survive the round trip, so it is expected in both
    // the record and the file.
    settings.extra["futuro"] = 1;
    SettingsDialog d(settings, screens, 1);
    QSignalSpy applied(&d, &SettingsDialog::applied);
    d.show();
    d.mode->setCurrentIndex(1);
    d.screen->setCurrentIndex(1);
    d.scale->setValue(3);
    d.hud_mode->setCurrentIndex(1);
    d.hunger->setValue(12.5);
    d.energy->setValue(1.5);
    d.wander->setChecked(false);
    d.hide_on_fullscreen->setChecked(false);
    d.sound->setChecked(false);
    d.autostart->setChecked(true);
    d.dnd_enabled->setChecked(true);
    d.dnd_start->setTime(QTime(21, 5));
    d.dnd_end->setTime(QTime(6, 0));
    d.accept();

    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(applied.count(), 1);
    // Starts from the defaults and overrides what the test set, so comparing whole objects also
    // catches a field changed by accident, such as the tint, which is left alone here.
    Json expected = Settings().to_json();
    expected["mode"] = "free";
    expected["scale"] = 3;
    expected["screen_name"] = "HDMI-1";
    expected["hud_mode"] = "hidden";
    expected["wander"] = false;
    expected["sound"] = false;
    expected["dnd_enabled"] = true;
    expected["dnd_start"] = "21:05";
    expected["dnd_end"] = "06:00";
    expected["hide_on_fullscreen"] = false;
    expected["autostart"] = true;
    expected["hunger_decay_per_hour"] = 12.5;
    expected["energy_decay_per_hour"] = 1.5;
    expected["futuro"] = 1;
    EXPECT_EQ(settings.to_json(), expected);
    EXPECT_EQ(read_json(settings_file(), nullptr), expected);
    EXPECT_TRUE(is_enabled());

    // The record and the entry now both say enabled, so clearing the box is a real change; OK must
    // delete the entry's file as well as clear the flag.
    SettingsDialog off(settings, screens, 1);
    off.autostart->setChecked(false);
    off.accept();
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(settings.autostart);
}

// The autostart entry cannot be written: the reason is shown, the dialog stays open, the
// other settings are saved and applied, and autostart is not recorded as changed.
#ifndef _WIN32 // On Windows the dialog switches the user's real Run value "Wobblet", shared by
               // every test in the wine prefix; the Run value is tested under names of its own
               // in autostart_win_test.cpp.
TEST_F(SettingsDialogTest, AFailedAutostartEntryIsShownAndNotRecorded) {
    fs::create_directories(dir.path() / "config");
    // The temporary stream closes at the end of the statement, so a plain file is in place before
    // the dialog tries to create a folder there and gets not_a_directory.
    std::ofstream(dir.path() / "config" / "autostart") << "a file where the folder should be";
    // Must exist before accept(), which is where the warning is raised.
    RecordedPrompts prompts;
    SettingsDialog d(settings, screens);
    QSignalSpy applied(&d, &SettingsDialog::applied);
    // Shown so that isVisible() below means something: a dialog never shown would be invisible
    // whatever accept() did.
    d.show();
    d.scale->setValue(3);
    d.autostart->setChecked(true);
    d.accept();

    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(prompts.warnings[0].title, AUTOSTART_LABEL);
    // What failed in Spanish, and the system's own reason; no library's English sentence.
    EXPECT_EQ(prompts.warnings[0].text,
              "No se pudo cambiar el arranque con el sistema:\nno se pudo crear la carpeta " +
                  path_text(dir.path() / "config" / "autostart") + ": " +
                  std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_FALSE(settings.autostart);
    EXPECT_EQ(settings.scale, 3);
    Json saved = read_json(settings_file(), nullptr);
    EXPECT_EQ(saved["scale"], 3);
    EXPECT_EQ(saved["autostart"], false);
    EXPECT_EQ(applied.count(), 1);

    // Once the way is clear, OK again finishes the job.
    fs::remove(dir.path() / "config" / "autostart");
    // The check box still holds the choice made above, so a second accept() is enough and nothing
    // is set again.
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(settings.autostart);
    EXPECT_TRUE(is_enabled());
}
#endif

} // namespace
} // namespace wobblet
