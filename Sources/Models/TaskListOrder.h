#pragma once

#include "Arch/IdentifiedArray.h"
#include "Models/AreaSorting.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

#include <QHash>

#include <algorithm>
#include <limits>

// The order in which a list of tasks from several sections shows them: the
// project's place (the inbox first, then the areas' projects in order), then
// the section's (the tasks in no section first), then the task's index. It
// depends on the tasks' own fields only, not on where they stand in
// `allTasks`, so a list reads the same after the store is loaded again.
class TaskListOrder {
public:
    TaskListOrder(const arch::IdentifiedArray<Area>& areas, const arch::IdentifiedArray<Project>& projects,
                  const arch::IdentifiedArray<ProjectSection>& sections)
    {
        m_projectRank.insert(Project::inboxID, 0);
        QList<Area> ordered = areas.toList();
        sortAreasByIndex(ordered);
        QHash<QString, QList<Project>> byArea;
        for (const Project& project : projects)
            byArea[project.areaID].append(project);
        qint64 rank = 1;
        for (const Area& area : ordered) {
            QList<Project> list = byArea.value(area.id);
            std::stable_sort(list.begin(), list.end(), [](const Project& a, const Project& b) { return a.index < b.index; });
            for (const Project& project : list)
                if (!m_projectRank.contains(project.id))
                    m_projectRank.insert(project.id, rank++);
        }
        for (const ProjectSection& section : sections)
            m_sectionRank.insert(section.id, section.index);
    }

    qint64 projectRank(const TaskDo& task) const
    {
        return m_projectRank.value(task.projectID, std::numeric_limits<qint64>::max());
    }
    // The tasks in no section (their section is their project) come first.
    qint64 sectionRank(const TaskDo& task) const
    {
        if (task.sectionID == task.projectID)
            return std::numeric_limits<qint64>::min();
        return m_sectionRank.value(task.sectionID, std::numeric_limits<qint64>::max());
    }

    bool operator()(const TaskDo& a, const TaskDo& b) const
    {
        if (a.projectID != b.projectID && projectRank(a) != projectRank(b))
            return projectRank(a) < projectRank(b);
        if (a.projectID != b.projectID)
            return a.projectID < b.projectID;
        if (a.sectionID != b.sectionID && sectionRank(a) != sectionRank(b))
            return sectionRank(a) < sectionRank(b);
        if (a.sectionID != b.sectionID)
            return a.sectionID < b.sectionID;
        return a.index < b.index;
    }

private:
    QHash<QString, qint64> m_projectRank;
    QHash<QString, qint64> m_sectionRank;
};
