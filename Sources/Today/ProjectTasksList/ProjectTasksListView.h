#pragma once

#include "Arch/Store.h"
#include "Today/ProjectTasksList/ProjectTasksListFeature.h"

#include <QHash>
#include <QWidget>

class QLabel;
class TaskListView;

// One project's block: the icon and title in the project's colour, then its
// tasks as one list whose rows are painted, not made; a new block state tells
// the list only what changed in it.
class ProjectTasksListView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectTasksListView(arch::Store<ProjectTasksListFeature> store, QWidget* parent = nullptr);

    const arch::Store<ProjectTasksListFeature>& store() const { return m_store; }
    void setStore(arch::Store<ProjectTasksListFeature> store);

    QLabel* header() const { return m_title; }
    QColor headerColor() const;
    TaskListView* taskList() const { return m_list; }

protected:
    // The title's colour reads on the scheme's surfaces: a new scheme colours it anew.
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void colorTitle();

    arch::Store<ProjectTasksListFeature> m_store;
    QWidget* m_iconView = nullptr;
    QLabel* m_title = nullptr;
    TaskListView* m_list = nullptr;
};
