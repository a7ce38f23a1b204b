#pragma once

#include "Arch/Store.h"
#include "Tasks/TaskFeature.h"

#include "Models/DragDirection.h"

#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TaskListModel;
class TaskView;

// A task list as one widget: a list view over a TaskListModel whose rows are painted as a
// TaskView draws its task, with no widget per row. It is one Tab stop; the arrows, Home,
// End and the page keys move the current row, Shift and Ctrl with a click or an arrow pick
// several rows, Space checks the current task off and Return opens it. The picked rows are
// the shared selected tasks, both ways. A row pressed and moved is dragged as the row widget
// drags its task, and a dragged task held over a row marks where it would land, above or
// below it. Each row's actions go to a TaskFeature store of its own, made when the row first
// needs one. It shows all its rows at their height: a scroll area around it scrolls it.
class TaskListView : public QListView {
    Q_OBJECT
public:
    using StoreFactory = std::function<arch::Store<TaskFeature>(const TaskDo& task)>;

    TaskListView(bool isTaskInToday, bool showBackground, StoreFactory makeStore = {}, QWidget* parent = nullptr);
    // Row stores whose effects run with the owner's services.
    static StoreFactory storesWith(arch::DependencyValues dependencies, bool isTaskInToday);
    ~TaskListView() override;

    TaskListModel* taskModel() const { return m_model; }
    const QList<TaskDo>& tasks() const;
    void setTasks(QList<TaskDo> tasks);
    // The store of a listed task's row, made now when it was not yet; null for a task not listed.
    arch::Store<TaskFeature>* rowStore(const QString& taskId);
    // Where a task's row stands in the view's viewport; empty for a task not listed.
    QRect rowRect(const QString& taskId) const;
    // Where a row's check box stands, in the viewport.
    QRect checkboxRect(const QModelIndex& index) const;

    // Takes the keyboard from a list on to the next one of `lists` that has rows, below or above,
    // at its first or last row: the lists of one page walked as one.
    static void walkOn(const QList<TaskListView*>& lists, TaskListView* from, bool down);
    // Gives the keyboard to the list of `lists` that holds the task, at its row; false when none does.
    static bool follow(const QList<TaskListView*>& lists, const QString& taskId);

    // Space left below every row but the last.
    void setRowGap(int gap);
    int rowGap() const { return m_rowGap; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The view shows all its rows: the scroll area around it brings the row into sight.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

signals:
    // Up on the first row or Down on the last: the owner may take the keyboard on to the list
    // above or below.
    void leftAtEdge(bool down);
    // The task of the current row left the list while the list had the keyboard: the owner may
    // give the keyboard to the list the task went to.
    void currentTaskLeft(const QString& taskId);

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void changeEvent(QEvent* event) override;

private:
    class Delegate;
    void send(const QModelIndex& index, const TaskFeature::Action& action);
    void takeSharedSelection();
    void contentsResized();
    void scrollPageTo(const QModelIndex& index, int margin);
    void startDrag(const QModelIndex& index);
    void leaveDropTarget();
    void takeDragState();

    // What the rows show of a drag going on: the dragged rows give up their place over
    // another row, the row under it opens a gap above or below.
    struct DragState {
        QStringList dragged;
        QString destination;
        DragDirection direction = DragDirection::none;
    };

    TaskListModel* m_model = nullptr;
    Delegate* m_delegate = nullptr;
    StoreFactory m_makeStore;
    bool m_isTaskInToday = false;
    // A row's store, and its watch: what the row's feature shows before the store writes it
    // (a check mark at once) is drawn from the store.
    struct RowStore {
        arch::Store<TaskFeature> store;
        arch::Subscription watch;
    };
    QHash<QString, std::shared_ptr<RowStore>> m_stores;
    bool m_syncing = false;
    bool m_pressedOnCheckbox = false;
    std::optional<Qt::FocusPolicy> m_tabPolicy; // the policy an empty list gave up
    QPersistentModelIndex m_pressed; // the row a press may drag
    bool m_dragEnded = false;        // the press became a drag: its release is no click
    QPoint m_pressPosition;
    QPixmap m_pressPicture; // the pressed row as it was: what a drag of it carries
    QPoint m_pressRowOffset;
    QString m_dropTarget; // the row a dragged task is held over
    DragState m_drag;
    int m_rowGap = 0;
};
