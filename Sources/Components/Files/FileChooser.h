#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

// The program's file dialogs. They never read a file to pick its icon or
// type: reading and closing the local store's files from this process would
// drop the store's locks (POSIX locks are per process), and another program
// opening the store would then take its log and shared memory from under it.
// Qt's own dialog is used for the same reason: a desktop's dialog in this
// process reads the files it lists.
namespace FileChooser {

// The folder chosen, or none when the dialog was cancelled.
std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& startFolder);
// The file chosen among those matching `filter` ("Label (pattern…)"), or none.
std::optional<QString> chooseFile(QWidget* parent, const QString& title, const QString& startFolder,
                                  const QString& filter);

// A dialog set up as the two above set theirs, for the caller to open.
QFileDialog* makeDialog(QWidget* parent, const QString& title, const QString& startFolder);

} // namespace FileChooser
