#pragma once

#include "Arch/Store.h"
#include "Today/TodayTasks/DayTaskGrouping.h"
#include "Today/TodayTasks/DayTasksFeature.h"

#include <QHash>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <optional>

class ProjectTasksListView;
class QVBoxLayout;
class TaskListView;

// The day's tasks, one block per project, or the empty state when none
// qualifies. The groups are worked out again whenever the shared areas,
// projects or tasks or the display option change; blocks are kept by project
// id and each block's list is told only what changed in it. The blocks' lists
// are one Tab stop: Down past a block's last row goes on in the next block.
class DayTasksView : public QWidget {
    Q_OBJECT
public:
    explicit DayTasksView(arch::Store<DayTasksFeature> store, QWidget* parent = nullptr);

    const arch::Store<DayTasksFeature>& store() const { return m_store; }
    // The groups as the view shows them now.
    const arch::IdentifiedArray<ProjectTasksListFeature::State>& groups() const { return m_groups; }
    QList<ProjectTasksListView*> blocks() const;
    bool showsEmptyState() const;
    QWidget* emptyState() const { return m_empty; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void regroup();
    void regroupAll();
    // Puts a block for each group in order; `touched`, when given, names the only groups whose
    // state may have changed.
    void placeBlocks(const QStringList* touched);
    // Only one block's list takes Tab: the one the keyboard was in last, else the first.
    void chainLists();
    QList<TaskListView*> lists() const;
    // Gives the keyboard to the row of the task it was on, once a block lists it.
    void followKeyboard();

    arch::Store<DayTasksFeature> m_store;
    std::function<Date()> m_now;
    QTimeZone m_zone;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_empty = nullptr;
    QHash<QString, ProjectTasksListView*> m_blocks;
    arch::IdentifiedArray<ProjectTasksListFeature::State> m_groups;
    // What m_groups were made from.
    struct Grouped {
        arch::IdentifiedArray<Area> areas;
        arch::IdentifiedArray<Project> projects;
        arch::IdentifiedArray<TaskDo> tasks;
        DayTaskFilter filter;
        arch::IdentifiedArray<ProjectSection> sections;
    };
    std::optional<Grouped> m_grouped;
    static constexpr qsizetype kFewChanges = 32; // more changed tasks than this are grouped afresh
    QPointer<TaskListView> m_tabList;
    QString m_followed; // the task whose row had the keyboard when it left its block
    QList<TaskListView*> m_chained; // the lists in the Tab order they were last put in
};
