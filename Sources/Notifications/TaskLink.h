#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The link that opens the program at a task: "com.velbin:/task?id=<id>", on
// the scheme the program is registered for.
namespace TaskLink {

QUrl forTask(const QString& taskID);
// The task's id for a task link; nullopt for any other URL.
std::optional<QString> taskID(const QUrl& url);

} // namespace TaskLink
