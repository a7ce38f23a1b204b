#pragma once

#include "Arch/Dependencies.h"
#include "Arch/Store.h"
#include "Projects/ProjectSection/ProjectSectionFeature.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class TaskView;

// One section of a project page: its title over a line, then its task rows.
// Rows are kept by task id while their task is unchanged. The rows' own
// stores are made with `dependencies`, those of the page.
class ProjectSectionView : public QWidget {
    Q_OBJECT
public:
    ProjectSectionView(ProjectSectionFeature::State state, arch::DependencyValues dependencies,
                       QWidget* parent = nullptr);
    const arch::Store<ProjectSectionFeature>& store() const { return m_store; }
    QLabel* titleLabel() const { return m_title; }
    QList<TaskView*> rows() const;

private:
    void refreshRows();

    arch::Store<ProjectSectionFeature> m_store;
    arch::DependencyValues m_dependencies;
    QLabel* m_title;
    QVBoxLayout* m_rows;
    QHash<QString, std::pair<TaskDo, TaskView*>> m_rowByID;
    QStringList m_order;
};
