#include "Support/FileDialogDriver.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>

namespace TestSupport {

FileDialogDriver::FileDialogDriver(QString browse, QString choose)
    : m_browse(QDir::cleanPath(browse)), m_choose(std::move(choose))
{
    qApp->installEventFilter(this);
}

FileDialogDriver::~FileDialogDriver()
{
    qApp->removeEventFilter(this);
}

bool FileDialogDriver::listed(const QString& folder) const
{
    return m_loaded.contains(QDir::cleanPath(folder));
}

bool FileDialogDriver::eventFilter(QObject* watched, QEvent* event)
{
    // At its showing the listings it started are still on their way.
    if (event->type() == QEvent::Show && !m_dialog)
        if (auto* dialog = qobject_cast<QFileDialog*>(watched))
            drive(dialog);
    return false;
}

void FileDialogDriver::drive(QFileDialog* dialog)
{
    m_dialog = dialog;
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!model) {
        QTimer::singleShot(0, this, [this] { answer(); });
        return;
    }
    connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        m_loaded.insert(QDir::cleanPath(path));
        QTimer::singleShot(0, this, [this] { answer(); });
    });
    QTimer::singleShot(0, this, [this] { if (m_dialog) m_dialog->setDirectory(m_browse); });
}

// Called after each listing: once the store's folder was listed the dialog
// goes to the folder of the choice, and once that is listed it takes it.
void FileDialogDriver::answer()
{
    if (!m_dialog || m_done || !listed(m_browse))
        return;
    if (m_choose.isEmpty()) {
        m_done = true;
        m_dialog->reject();
        return;
    }
    const QFileInfo chosen(m_choose);
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    if (QDir::cleanPath(m_dialog->directory().absolutePath()) != QDir::cleanPath(folder)) {
        m_dialog->setDirectory(folder);
        if (!listed(folder))
            return;
    }
    m_done = true;
    // A folder dialog takes the folder it shows; a file dialog the file named.
    // Typed into the name field, as selectFile leaves a focused field alone.
    if (!chosen.isDir()) {
        if (auto* name = m_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(chosen.fileName());
        else
            m_dialog->selectFile(chosen.absoluteFilePath());
    }
    QMetaObject::invokeMethod(m_dialog.data(), "accept");
}

} // namespace TestSupport
