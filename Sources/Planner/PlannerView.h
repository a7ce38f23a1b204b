#pragma once

#include "Arch/Store.h"
#include "Events/EventEditorView.h"
#include "Planner/PlannerFeature.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class DayPageController;
class PlannerWeekView;
class EditTaskView;
class TaskListView;
class DatePickerView;
class PickerButton;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class VelIconButton;

// The planner page: the toolbar, the month and year of the selected date,
// the day pager or the week board, the side panel with the month picker and
// the day's tasks, the layout and calendar lists, and the editor of the one
// selected task or event at the trailing edge.
class PlannerView : public QWidget {
    Q_OBJECT
public:
    explicit PlannerView(arch::Store<PlannerFeature> store, QWidget* parent = nullptr);

    const arch::Store<PlannerFeature>& store() const { return m_store; }
    VelIconButton* layoutButton() const { return m_layoutButton; }
    VelIconButton* calendarsButton() const { return m_calendarsButton; }
    VelIconButton* previousButton() const { return m_previous; }
    VelIconButton* todayButton() const { return m_today; }
    VelIconButton* nextButton() const { return m_next; }
    QString monthText() const;
    QString yearText() const;
    QString tasksHeaderText() const;
    // The "New" button of the day's task list.
    QWidget* newTaskButton() const { return m_newTask; }
    // The side panel's list of the day's tasks.
    TaskListView* taskListView() const { return m_taskRows; }
    QStringList taskTitles() const;
    // What the grid shows now: the pager (day) or the week board (every other layout).
    DayPageController* dayPager() const;
    PlannerWeekView* weekBoard() const;
    QWidget* layoutList() const { return m_layoutList; }
    QList<PickerButton*> layoutRows() const { return m_layoutRows; }
    QWidget* calendarList() const { return m_calendarList; }
    QWidget* editor() const { return m_editor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderLayout();
    void followHeaderInTabOrder(QWidget* grid);
    void renderTitle();
    void renderTasks();
    void renderPopups();
    void renderEditor();
    void placeOverlays();
    QWidget* makeCalendarList();

    arch::Store<PlannerFeature> m_store;
    arch::DependencyValues m_dependencies; // for the children it builds later
    arch::CalendarValue m_calendar;
    std::function<Date()> m_now;
    EventEditorView::Environment m_eventEditorEnvironment; // taken while the page is built
    QWidget* m_column = nullptr;
    VelIconButton* m_layoutButton = nullptr;
    VelIconButton* m_calendarsButton = nullptr;
    VelIconButton* m_previous = nullptr;
    VelIconButton* m_today = nullptr;
    VelIconButton* m_next = nullptr;
    QLabel* m_month = nullptr;
    QLabel* m_year = nullptr;
    QStackedLayout* m_grids = nullptr;
    QPointer<DayPageController> m_pager;
    QPointer<PlannerWeekView> m_week;
    QLabel* m_tasksHeader = nullptr;
    // Colours the scheme's text colours anew as the scheme changes.
    void paintTextColors();
    QScrollArea* m_taskScroll = nullptr;
    QWidget* m_newTask = nullptr;
    QWidget* m_taskList = nullptr;
    TaskListView* m_taskRows = nullptr;
    QWidget* m_layoutList = nullptr;
    QList<PickerButton*> m_layoutRows;
    QPointer<QWidget> m_calendarList;
    QPointer<QWidget> m_editor;
    enum class EditorKind { none, task, event } m_editorKind = EditorKind::none;
    QString m_editorID;
    // The side panel's tasks and what they were worked out from: a few writes
    // to the shared tasks are applied to them instead of filtering every task.
    struct DayTasks {
        Date day;
        arch::IdentifiedArray<TaskDo> all;
        arch::IdentifiedArray<Area> areas;
        arch::IdentifiedArray<Project> projects;
        arch::IdentifiedArray<ProjectSection> sections;
        QList<TaskDo> tasks;
    };
    std::optional<DayTasks> m_dayTasks;
};
