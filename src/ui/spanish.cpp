/*
 * Lists the folders that may hold Qt's translation, sets the default locale, then tries each
 * folder in turn until one translator both loads and installs.
 */
#include "ui/spanish.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace wobblet {

QStringList qt_translation_dirs() {
    QStringList dirs;
    // Before the application exists there is no executable's folder to ask for.
    if (QCoreApplication::instance())
        dirs << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
    const QString qt = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // When Qt's folder has the same text as the one already listed, it is not searched twice.
    if (!qt.isEmpty() && !dirs.contains(qt))
        dirs << qt;
    return dirs;
}

QTranslator* speak_spanish(QCoreApplication& app, const QStringList& dirs) {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    for (const QString& dir : dirs) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromUtf8(QT_SPANISH), dir) &&
            QCoreApplication::installTranslator(translator))
            return translator;
        // Without this a failed attempt would live on as the application's child.
        delete translator;
    }
    return nullptr;
}

} // namespace wobblet
