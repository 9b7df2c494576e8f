#pragma once
// The program's file choosers. Where the system offers no dialog of its own, Qt's is used, and
// Qt writes its sizes and dates in the system's locale and leaves "Folder" in English; there
// they follow the program's Spanish like the rest of the dialog.

#include <QString>

class QAbstractProxyModel;
class QFileDialog;
class QObject;
class QWidget;

namespace wobblet {

// The path of an existing file the user chose, or empty when cancelled.
QString choose_file_to_open(QWidget* parent, const QString& title, const QString& start,
                            const QString& filter);
// The path to write that the user chose (a file that exists is confirmed first), or empty
// when cancelled.
QString choose_file_to_save(QWidget* parent, const QString& title, const QString& suggested,
                            const QString& filter);

// The columns of Qt's file dialog (name, size, type, date) as the choosers show them.
QAbstractProxyModel* spanish_file_columns(QObject* parent);

} // namespace wobblet
