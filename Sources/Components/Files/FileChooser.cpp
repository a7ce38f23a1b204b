/*
 * Runs Qt's own file dialog modally and returns one chosen path or nothing. Both choosers take a
 * dialog from makeDialog, set what may be picked, and pass it to run, which blocks until it closes
 * and then disposes of it. The shared icon provider answers the dialog's icon and type queries
 * from file information.
 */
#include "Components/Files/FileChooser.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {

// Icons and types from what a file's entry says, never from its content.
class NameOnlyIconProvider final : public QAbstractFileIconProvider {
public:
    // Declared again because overriding just one overload would hide the other by name.
    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override
    {
        return QAbstractFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileDialog::tr("Folder");
        // Takes what follows the last dot, so "a.tar.gz" is shown as "gz File".
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QFileDialog::tr("File") : QFileDialog::tr("%1 File").arg(suffix);
    }
};

// The dialog does not own its icon provider, so one static instance serves them all and outlives
// them.
NameOnlyIconProvider& iconProvider()
{
    static NameOnlyIconProvider provider;
    return provider;
}

// exec() spins a nested event loop in which the parent, and the dialog with it, may be destroyed.
// The guard then turns null and the result is none. Otherwise the selection is read before
// deletion is scheduled; a cancelled or empty selection also gives none.
std::optional<QString> run(QFileDialog* dialog)
{
    QPointer<QFileDialog> guard(dialog);
    const int answer = dialog->exec();
    if (!guard)
        return std::nullopt;
    const QStringList chosen = guard->selectedFiles();
    guard->deleteLater();
    if (answer != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace

namespace FileChooser {

QFileDialog* makeDialog(QWidget* parent, const QString& title, const QString& startFolder)
{
    // Made on the root folder (never the last one visited, which may hold the
    // store), and sent to the start only once it reads no file's content.
    auto* dialog = new QFileDialog(parent, title, QDir::rootPath());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog->setIconProvider(&iconProvider());
    dialog->setDirectory(startFolder);
    return dialog;
}

std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& startFolder)
{
    QFileDialog* dialog = makeDialog(parent, title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return run(dialog);
}

std::optional<QString> chooseFile(QWidget* parent, const QString& title, const QString& startFolder,
                                  const QString& filter)
{
    QFileDialog* dialog = makeDialog(parent, title, startFolder);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(filter);
    return run(dialog);
}

} // namespace FileChooser
