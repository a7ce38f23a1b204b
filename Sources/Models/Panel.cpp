/*
 * Renders a panel as readable text, adding the id for a project page.
 */
#include "Models/Panel.h"

QString Panel::debugDescription() const
{
    // Indexed by the enum's value, so the order must match Panel::Kind entry for entry.
    static const char* const names[] = {"today",   "planner", "inbox",           "completed",
                                        "project", "profile", "recentlyDeleted", "allProjects"};
    const QString name = QString::fromLatin1(names[static_cast<int>(m_kind)]);
    return m_kind == Kind::project ? QStringLiteral("project(id: %1)").arg(m_id) : name;
}
