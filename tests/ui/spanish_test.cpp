// Qt's own texts and numbers in Spanish: the standard buttons of the editor, the settings and
// the question box, the file dialogs, decimal commas; and a program without the translation,
// which keeps working in English.
#include "ui/spanish.h"

#include <algorithm>
#include <fstream>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include "core/files/data_folder.h"
#include "support/env.h"
#include "support/modal.h"
#include "support/temp_dir.h"
#include "ui/file_dialogs.h"
#include "ui/prompts.h"
#include "ui/reminder_editor.h"
#include "ui/settings_dialog.h"

namespace wobblet {
namespace {

// Sorted, because the order of the buttons in a box depends on the platform's layout; the expected
// lists are written in the same sorted order. A dialog without a button box gives an empty list.
QStringList button_texts(const QWidget& dialog) {
    QStringList out;
    if (auto* box = dialog.findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            out << b->text();
    out.sort();
    return out;
}

// findChildren searches the whole tree, so labels inside nested widgets are included. The order is
// left as found: the caller asks whether a text is among them, not where.
QStringList label_texts(const QWidget& dialog) {
    QStringList out;
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        out << l->text();
    return out;
}

// Qt's Spanish for the duration of a test; the program's state as it was afterwards.
class Spanish : public ::testing::Test {
protected:
    // Set before a test builds any dialog, so that what is looked up through these two variables
    // points into the test's own temporary folder.
    void SetUp() override {
        testenv::put("WOBBLET_DATA_DIR", path_text(dir_.path() / "data"));
        testenv::put("XDG_CONFIG_HOME", path_text(dir_.path() / "config"));
    }
    // translator_ is null when the test did not call speak or no folder held the file, hence the
    // test before removing it; deleting null does nothing. The default locale is put back because
    // it belongs to the whole process and would reach later tests.
    void TearDown() override {
        if (translator_)
            QCoreApplication::removeTranslator(translator_);
        delete translator_;
        QLocale::setDefault(locale_);
        testenv::put("WOBBLET_DATA_DIR", std::nullopt);
        testenv::put("XDG_CONFIG_HOME", std::nullopt);
    }
    // The fixture owns the translator that comes back and deletes it in TearDown, which knows one
    // pointer: call this once per test. The default folders are worked out at each call, when the
    // application already exists.
    void speak(const QStringList& dirs = qt_translation_dirs()) { translator_ = speak_spanish(*qApp, dirs); }

    TempDir dir_;
    QTranslator* translator_ = nullptr;
    // Filled when the fixture is constructed, thus before speak can change the default: a QLocale
    // built without arguments is a copy of the default locale at that moment.
    const QLocale locale_;
};

TEST_F(Spanish, TheTranslationIsLookedForBesideTheProgramThenInQtsFolder) {
    // Qt's own folder is the one beside the program where Qt lies beside it (Windows).
    const QStringList dirs = qt_translation_dirs();
    ASSERT_FALSE(dirs.isEmpty());
    EXPECT_EQ(dirs[0], QCoreApplication::applicationDirPath() + "/translations");
    EXPECT_TRUE(dirs.contains(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // One entry is enough when both folders are the same, two when they differ.
    EXPECT_LE(dirs.size(), 2);

    // The first folder that holds the file wins; a folder without it is passed over.
    QString installed;
    // The isEmpty test keeps the first hit, the same rule of precedence that the lookup itself
    // must follow.
    for (const QString& dir : dirs)
        if (installed.isEmpty() && QFileInfo::exists(dir + "/qtbase_es.qm"))
            installed = dir + "/qtbase_es.qm";
    ASSERT_FALSE(installed.isEmpty()) << "Qt's Spanish (qt6-translations-l10n) is not installed";
    const QString beside = QString::fromStdString(path_text(dir_.path() / "translations"));
    ASSERT_TRUE(QDir().mkpath(beside));
    ASSERT_TRUE(QFile::copy(installed, beside + "/qtbase_es.qm"));
    // The first folder is never created, so the file has to come from the second. Both lie in the
    // temporary folder, which shows that the list passed in decides and not the default folders.
    speak({QString::fromStdString(path_text(dir_.path() / "nowhere")), beside});
    ASSERT_NE(translator_, nullptr);
    // Canonical paths resolve symbolic links, so a temporary folder reached through a link still
    // compares equal.
    EXPECT_EQ(QFileInfo(translator_->filePath()).canonicalFilePath(),
              QFileInfo(beside + "/qtbase_es.qm").canonicalFilePath());
}

TEST_F(Spanish, TheEditorTheSettingsAndTheQuestionSpeakSpanish) {
    speak();
    ASSERT_NE(translator_, nullptr) << "Qt's Spanish (qt6-translations-l10n) is not installed";

    ReminderEditor editor;
    EXPECT_EQ(button_texts(editor), (QStringList{"Aceptar", "Cancelar"}));

    Settings settings;
    settings.hunger_decay_per_hour = 4.0;
    settings.energy_decay_per_hour = 7.5;
    SettingsDialog dialog(settings, {});
    EXPECT_EQ(button_texts(dialog), (QStringList{"Aceptar", "Cancelar"}));
    // A decimal comma, and a comma read back as one.
    EXPECT_EQ(dialog.hunger->text(), "4,00");
    EXPECT_EQ(dialog.energy->text(), "7,50");
    EXPECT_DOUBLE_EQ(dialog.hunger->valueFromText("2,5"), 2.5);

    QStringList question;
    // The handler is set up before ask opens the box. It has to close the box itself, here with
    // reject, so that ask can return and the collected texts can be compared.
    when_modal<QMessageBox>([&question](QMessageBox& box) {
        for (QAbstractButton* b : box.buttons())
            question << b->text();
        box.reject();
    });
    prompts::ask(nullptr, "Borrar recordatorio", "¿Borrar «Pan»?");
    question.sort();
    EXPECT_EQ(question, (QStringList{"&No", "&Sí"}));
}

TEST_F(Spanish, TheFileDialogsSpeakSpanishDownToTheirColumns) {
    speak();
    ASSERT_NE(translator_, nullptr);
    const fs::path folder = dir_.path() / "agenda";
    fs::create_directories(folder / "viejos");
    // 1536 bytes are 1.5 x 1024, which makes the size column show a fraction and so a decimal
    // comma: "1,50 KiB".
    std::ofstream(folder / "citas.ics") << std::string(1536, 'x');
    const QString start = QString::fromStdString(path_text(folder));

    struct Seen {
        QStringList labels;
        QString accept;
        QString size, type, folder_type, modified;
    };
    // Opens one of the two dialogs, copies the texts it shows while it is open and rejects it. The
    // copies are needed because the dialog is gone by the time they are compared.
    const auto look = [&](bool open) {
        Seen seen;
        when_modal<QFileDialog>([&](QFileDialog& dialog) {
            seen.labels = label_texts(dialog);
            if (auto* box = dialog.findChild<QDialogButtonBox*>())
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                        seen.accept = b->text();
            QAbstractProxyModel* columns = dialog.proxyModel();
            // If the dialog has no proxy, or the proxy sits on another model, files is null, the
            // column texts stay empty and the comparisons below fail instead of crashing.
            auto* files = columns ? qobject_cast<QFileSystemModel*>(columns->sourceModel()) : nullptr;
            if (files) {
                const QString file = start + "/citas.ics", sub = start + "/viejos";
                // Reads a cell through the proxy, as the dialog's view does, not from the file
                // model directly. Columns are 1 size, 2 type and 3 date modified.
                const auto shown = [&](const QString& path, int column) {
                    return columns->mapFromSource(files->index(path, column)).data().toString();
                };
                // The folder is read in the background.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return !shown(file, 3).isEmpty() && !shown(sub, 2).isEmpty(); }, 5000));
                seen.size = shown(file, 1);
                seen.type = shown(file, 2);
                seen.folder_type = shown(sub, 2);
                seen.modified = shown(file, 3);
            }
            dialog.reject();
        });
        if (open)
            choose_file_to_open(nullptr, "Importar calendario", start, "Calendarios (*.ics)");
        else
            choose_file_to_save(nullptr, "Exportar calendario", start + "/recordatorios.ics",
                                "Calendarios (*.ics)");
        return seen;
    };

    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    // Built from the file's own time stamp, so the expected text does not depend on when the test
    // runs.
    const QString modified =
        spanish.toString(QFileInfo(QString::fromStdString(path_text(folder / "citas.ics"))).lastModified(),
                         QLocale::ShortFormat);
    for (bool open : {true, false}) {
        const Seen seen = look(open);
        for (const char* label : {"Ver en:", "&Nombre de fichero:", "Ficheros de tipo:"})
            EXPECT_TRUE(seen.labels.contains(label))
                << label << " in " << seen.labels.join('|').toStdString();
        EXPECT_EQ(seen.accept, open ? "&Abrir" : "&Guardar");
        EXPECT_EQ(seen.size, "1,50 KiB");
        EXPECT_EQ(seen.folder_type, "Carpeta");
        // Only checked for being filled in: the wording for an .ics file is left open.
        EXPECT_FALSE(seen.type.isEmpty());
        EXPECT_EQ(seen.modified, modified);
    }
}

TEST_F(Spanish, WithoutTheTranslationQtStaysInEnglishAndTheRestWorks) {
    speak({QString::fromStdString(path_text(dir_.path() / "nowhere"))});
    EXPECT_EQ(translator_, nullptr);
    ReminderEditor editor;
    EXPECT_EQ(button_texts(editor), (QStringList{"Cancel", "OK"}));
    editor.text->setText("Pan");
    // With a text entered the editor must close as accepted, so its behaviour does not hang on the
    // translation.
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    // Numbers are Spanish whatever Qt's texts are.
    Settings settings;
    settings.hunger_decay_per_hour = 4.0;
    SettingsDialog dialog(settings, {});
    EXPECT_EQ(dialog.hunger->text(), "4,00");
}

TEST(Prompts, AQuestionIsWideEnoughForItsTitleBesideTheTitleBarsButtons) {
    // Window managers draw the title in bold, beside an icon and three buttons.
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    for (const char* title : {"Borrar recordatorio", "Falta el texto"}) {
        // Stays 0 if the handler never runs, and the comparison below then fails.
        int width = 0;
        when_modal<QMessageBox>([&width](QMessageBox& box) {
            width = box.width();
            box.reject();
        });
        prompts::ask(nullptr, title, "¿Borrar «Pan»?");
        // Never wider than the screen, though.
        const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
        // 150 px are allowed for the icon and the buttons: a title 160 px wide in bold needs a box
        // of at least 310 px. On a screen narrower than that, the screen's width is enough.
        EXPECT_GE(width, std::min(QFontMetrics(bold).horizontalAdvance(title) + 150, screen)) << title;
    }
}

} // namespace
} // namespace wobblet
