/*
 * Classifies a drag over an area row by the id it carries, checking that id against the lists
 * given at construction.
 */
#include "Navigation/Sidebar/AreaRowDropDelegate.h"

#include <QMimeData>

namespace {
QString singleId(const QMimeData* data, const QString& type)
{
    if (!data || !data->hasFormat(type))
        return {};
    // Trimming comes first, so "a" with a final newline counts as one id, while "a" and "b" on two
    // lines give an empty result.
    const QString id = QString::fromUtf8(data->data(type)).trimmed();
    return id.contains(QLatin1Char('\n')) ? QString() : id;
}
} // namespace

AreaRowDropDelegate::Kind AreaRowDropDelegate::kindOf(const QMimeData* data) const
{
    if (m_areaID.isEmpty() || !m_areas.contains(m_areaID))
        return Kind::refused;
    if (const QString area = singleId(data, SidebarDrag::areaMimeType); !area.isEmpty() && m_areas.contains(area))
        return Kind::area;
    if (const QString project = singleId(data, SidebarDrag::projectMimeType); !project.isEmpty()) {
        const Project* found = m_projects.byId(project);
        // Base projects are refused even when listed.
        if (found && !found->baseProject)
            return Kind::project;
    }
    return Kind::refused;
}
