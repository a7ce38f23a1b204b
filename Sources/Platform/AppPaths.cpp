/*
 * Builds the program's data and settings paths from the platform's per-user locations; only the
 * data folder is created here.
 */
#include "Platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString applicationSupport()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velbin");
    QDir().mkpath(path);
    // Set at each call, so a folder that already existed is narrowed to its owner too.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/velbin/velbin.conf");
}

} // namespace AppPaths
