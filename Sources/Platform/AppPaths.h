#pragma once

#include <QString>

// Where the program keeps its files. Read at each call, so tests that point the
// XDG variables at a temporary folder get their own.
namespace AppPaths {
// ~/.local/share/velbin (created on first use).
QString applicationSupport();
// ~/.config/velbin/velbin.conf
QString settingsFile();
} // namespace AppPaths
