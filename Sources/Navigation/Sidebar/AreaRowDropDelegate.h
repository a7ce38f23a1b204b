#pragma once

#include "Arch/IdentifiedArray.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"

#include <QString>

class QMimeData;

// What the sidebar's drags carry: one id under our own types.
namespace SidebarDrag {
inline const QString areaMimeType = QStringLiteral("application/x-velbin-area-id");
inline const QString projectMimeType = QStringLiteral("application/x-velbin-project-id");
} // namespace SidebarDrag

// Decides whether an area row takes a drag. It takes an area being re-ordered
// and a project being moved into the area, each only when its id is one of the
// shared list; anything else (a task, text, files, an unknown id) is refused.
class AreaRowDropDelegate {
public:
    enum class Kind { refused, area, project };

    AreaRowDropDelegate(QString areaID, arch::IdentifiedArray<Area> areas, arch::IdentifiedArray<Project> projects)
        : m_areaID(std::move(areaID)), m_areas(std::move(areas)), m_projects(std::move(projects))
    {
    }

    Kind kindOf(const QMimeData* data) const;
    bool accepts(const QMimeData* data) const { return kindOf(data) != Kind::refused; }

private:
    QString m_areaID;
    arch::IdentifiedArray<Area> m_areas;
    arch::IdentifiedArray<Project> m_projects;
};
