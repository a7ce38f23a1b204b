#pragma once

#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/UserInfo.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

#include <QWidget>

class QVBoxLayout;

// A developer page: the shared areas, projects, sections and tasks with their
// identifiers, and the user record, as they are in memory now.
class DebugPageView : public QWidget {
    Q_OBJECT
public:
    explicit DebugPageView(QWidget* parent = nullptr);

    // Every text shown, top to bottom (headers, titles, identifier lines, user rows).
    QStringList shownTexts() const;

private:
    void render();

    arch::Shared<arch::IdentifiedArray<Area>> m_allAreas;
    arch::Shared<arch::IdentifiedArray<Project>> m_allProjects;
    arch::Shared<arch::IdentifiedArray<ProjectSection>> m_allSections;
    arch::Shared<arch::IdentifiedArray<TaskDo>> m_allTasks;
    arch::Shared<UserInfo> m_userInfo;
    QWidget* m_list;
    QVBoxLayout* m_rows;
};
