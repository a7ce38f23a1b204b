#pragma once

#include <QString>

#include <functional>
#include <optional>

class QMessageBox;
class StoreError;

// What the program shows, instead of its main window, when its store cannot be
// opened: what is wrong and where the file is. Nothing in the file is changed.
namespace StoreProblemWindow {

// The window for `error` on the store at `path`; the caller opens it.
QMessageBox* make(const StoreError& error, const QString& path);

// Opens the store (the live one unless `open` is given); when it cannot be
// opened, shows the window until it is closed and gives the program's exit code.
std::optional<int> openStoreOrShowWhy(const std::function<void()>& open = {});

} // namespace StoreProblemWindow
