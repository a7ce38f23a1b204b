#pragma once

#include "Arch/Store.h"
#include "Tasks/Editor/TaskEditorFeature.h"

#include <QPointer>
#include <QWidget>

class EditorButton;
class EditorTextField;
class FocusBinding;
class QVBoxLayout;
class QLabel;
class TimeSelectorView;

// The task detail panel: title, notes, project, start date with "All Day" and
// the times, reminder, deadline, repetition and "Delete Task" in a column of
// 248 points, and the picker of the focused row beside it.
class EditTaskView : public QWidget {
    Q_OBJECT
public:
    explicit EditTaskView(arch::Store<TaskEditorFeature> store, QWidget* parent = nullptr);

    enum class Picker { none, date, project, time, recurrence };
    Picker shownPicker() const { return m_picker; }
    QWidget* pickerWidget() const { return m_pickerWidget; }
    EditorTextField* titleField() const { return m_title; }
    EditorTextField* notesField() const { return m_notes; }
    // The rows by their placeholder ("Project", "Date", "Reminder", "Deadline", "Repeat"); null when not shown.
    EditorButton* row(const QString& placeholder) const;
    QWidget* deleteButton() const { return m_delete; }
    // The task edited, and what "Delete Task" does with it.
    QString taskID() const { return m_store->id; }
    void requestDelete();
    QWidget* allDaySwitch() const { return m_allDay; }
    // The start and end time fields; null while the task has no start and end.
    TimeSelectorView* timeSelector() const;
    // The focus moves under the title and notes: to the title, to the notes.
    QWidget* textToolbar() const { return m_textToolbar; }
    QWidget* titleFocusButton() const { return m_toTitle; }
    QWidget* notesFocusButton() const { return m_toNotes; }

signals:
    // Escape with no picker open: the host closes the panel as a click beside it would.
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Puts the keyboard in the title field, and the state's focus with it.
    void focusTitle();
    void rebuildRows();
    void refreshPicker();
    void placeTimeSelector(Date start, Date end);
    void send(TaskEditorFeature::Action action, bool longSpring = false);
    // Hands a change of the stored task to the editor.
    void followStored(const arch::IdentifiedArray<TaskDo>& tasks);

    arch::Store<TaskEditorFeature> m_store;
    FocusBinding* m_focus;
    EditorTextField* m_title;
    EditorTextField* m_notes;
    QVBoxLayout* m_rows;
    QWidget* m_rowsHost;
    QWidget* m_delete = nullptr;
    QWidget* m_allDay = nullptr;
    TimeSelectorView* m_timeSelector = nullptr;
    QWidget* m_textToolbar = nullptr;
    QWidget* m_toTitle = nullptr;
    QWidget* m_toNotes = nullptr;
    QVBoxLayout* m_pickerColumn;
    QPointer<QWidget> m_pickerWidget;
    Picker m_picker = Picker::none;
    bool m_appeared = false;
    // The stored task as the editor last saw it.
    TaskDo m_stored;
};
