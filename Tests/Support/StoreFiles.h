#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace TestSupport {

// Whether process `pid` holds a POSIX lock on the file at `path`, as the
// kernel's lock table (/proc/locks) shows it to every process.
bool holdsPosixLock(pid_t pid, const QString& path);

// Runs the sqlite3 program on the store, as another program reading it would,
// and gives its output, or none when it failed (with why in `failure`).
std::optional<QString> outsideSqlite(const QString& store, const QString& sql, QString* failure = nullptr);

} // namespace TestSupport
