#include "ui/file_dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace wobblet {

namespace {

// QFileSystemModel's columns.
enum Column { NAME, SIZE, TYPE, MODIFIED };

class SpanishFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case SIZE:
            if (info.isFile())
                return QLocale().formattedDataSize(info.size());
            break;
        case TYPE:
            // Qt's Spanish has the word under the dialog's name, not the icon provider's.
            if (info.isDir())
                return QCoreApplication::translate("QFileDialog", "Folder");
            break;
        case MODIFIED:
            return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

QString choose(QFileDialog& dialog) {
    // Ignored where the system's own dialog is used: it speaks the system's language.
    dialog.setProxyModel(spanish_file_columns(&dialog));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QAbstractProxyModel* spanish_file_columns(QObject* parent) {
    return new SpanishFileColumns(parent);
}

QString choose_file_to_open(QWidget* parent, const QString& title, const QString& start,
                            const QString& filter) {
    QFileDialog dialog(parent, title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return choose(dialog);
}

QString choose_file_to_save(QWidget* parent, const QString& title, const QString& suggested,
                            const QString& filter) {
    QFileDialog dialog(parent, title, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return choose(dialog);
}

} // namespace wobblet
