#pragma once
// Qt's own texts in Spanish, as the rest of the program speaks: the standard buttons ("Aceptar",
// "Cancelar", "Sí", "No"), the file dialogs and the line edits' menus come from Qt's Spanish
// translation (qtbase_es.qm); numbers and dates in the widgets follow the Spanish locale
// ("4,50", month names).

#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace wobblet {

// Qt's translation of its own texts into Spanish.
inline constexpr const char* QT_SPANISH = "qtbase_es";

// The folders looked in for it, in order: "translations" beside the executable (the Windows
// program ships the file there), then Qt's own translations folder (on Debian the package
// qt6-translations-l10n fills it).
QStringList qt_translation_dirs();

// Gives every widget made from now on the Spanish locale, and installs Qt's Spanish
// translation from the first of `dirs` that holds it. The translator is the application's;
// null when no folder has the file: Qt's texts then stay in English and nothing else changes.
QTranslator* speak_spanish(QCoreApplication& app, const QStringList& dirs = qt_translation_dirs());

} // namespace wobblet
