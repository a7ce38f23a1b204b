#pragma once

#include "Arch/Store.h"
#include "Tasks/TaskDropDelegate.h"
#include "Tasks/TaskFeature.h"

#include <QWidget>

#include <memory>

#include <functional>

class QLabel;
class QMimeData;
class TaskCheckboxButton;
class TaskChip;
class TaskFlagsView;
class TaskProjectReferenceView;
class TaskTitleLabel;

// One task as a row of a task list: checkbox (or the repeat symbol), day and
// time pills, title, notes marker, flags, recurrence line and, for completed
// or deleted tasks, the project it came from. It owns its store of
// TaskFeature, is a drag source of its task id and a drop target for other
// task rows, and marks where a dragged task would land.
class TaskView : public QWidget {
    Q_OBJECT
public:
    TaskView(bool isTaskInToday, const TaskDo& task, bool allowsDrag, bool detectsDrop, bool showBackground,
             bool isMock, QWidget* parent = nullptr);
    // The same over a store made by the caller (tests, previews).
    TaskView(arch::Store<TaskFeature> store, bool showBackground, bool isMock, QWidget* parent = nullptr);
    ~TaskView() override;

    const arch::Store<TaskFeature>& store() const { return m_store; }
    const TaskDropDelegate& dropDelegate() const { return m_delegate; }

    // What the row shows now.
    bool isSelectedShown() const;
    bool isCollapsed() const;
    bool showsCover() const;
    bool showsTopPlaceholder() const;
    bool showsBottomPlaceholder() const;
    QString titleText() const;
    // The title as drawn: ended with "…" where the row is too narrow for it.
    QString shownTitleText() const;
    QString dayPillText() const;  // empty when none
    QString timePillText() const; // empty when none
    QString completionDayText() const;
    QString recurrenceText() const;
    bool showsNotesMarker() const;
    bool showsRepeatIcon() const;
    TaskCheckboxButton* checkbox() const { return m_checkbox; }
    TaskFlagsView* flags() const { return m_flags; }
    TaskProjectReferenceView* projectLabel() const { return m_project; }
    QWidget* rowFrame() const;
    // Lays the row out as showing it would, also while it is not shown: its layouts (and the
    // ones inside them) drop the parts it hides, so that its size hint is the height it takes.
    void settleLayouts();

    // The start of a drag of this row: tells the feature and gives the data
    // the drag carries. `finishDrag` runs when the drag is over, whatever its outcome.
    QMimeData* beginDrag(QPointF pressPosition);
    // What the end of any task drag leaves: no drag keys unless a drop ends it by itself.
    static void finishDrag(bool dropped);
    // Runs a row's drag (QDrag::exec); tests see the drag instead. Empty restores exec.
    static void setDragRunner(std::function<Qt::DropAction(class QDrag*)> runner);
    static Qt::DropAction runDrag(class QDrag* drag) { return dragRunner()(drag); }
    // The height of the bar that marks where a dragged task would land.
    static constexpr int placeholderHeight = 32;

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static std::function<Qt::DropAction(class QDrag*)>& dragRunner();
    class Row;
    class Placeholder;
    void build();
    void refresh();

    arch::Store<TaskFeature> m_store;
    TaskDropDelegate m_delegate;
    bool m_showBackground = false;
    bool m_isMock = false;

    Placeholder* m_top = nullptr;
    Placeholder* m_bottom = nullptr;
    Row* m_row = nullptr;
    QWidget* m_cover = nullptr;
    TaskCheckboxButton* m_checkbox = nullptr;
    TaskChip* m_repeat = nullptr;
    QLabel* m_completionDay = nullptr;
    QLabel* m_dayPill = nullptr;
    QLabel* m_timePill = nullptr;
    TaskTitleLabel* m_title = nullptr;
    TaskChip* m_notes = nullptr;
    TaskFlagsView* m_flags = nullptr;
    QLabel* m_recurrence = nullptr;
    TaskProjectReferenceView* m_project = nullptr;
    QPointF m_pressPosition;
    bool m_pressed = false;
};
