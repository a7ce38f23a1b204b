#pragma once

#include <QCoreApplication>

// Names that decide where settings (~/.config/velbin/velbin.conf) and data
// (~/.local/share/velbin/) live.
inline void applyAppIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("velbin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("velbin.app"));
    QCoreApplication::setApplicationName(QStringLiteral("velbin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELBIN_APP_VERSION));
}
