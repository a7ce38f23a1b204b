#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class TaskView;

// The task rows under one list as one Tab stop: only the current row takes Tab,
// the others take clicks and the arrows move the current row (the list moves it).
// Its check box takes no focus either, so 50,000 rows are not 100,000 stops.
// A list without one keeps a stop per row and per check box.
class TaskRowFocus : public QObject {
    Q_OBJECT
public:
    // `firstRow` gives the row to take the stop when the current one goes (made when needed).
    TaskRowFocus(QWidget* list, std::function<TaskView*()> firstRow);

    // The one of the nearest list above `widget`, or null.
    static TaskRowFocus* of(const QWidget* widget);

    // A row made under the list.
    void adopt(TaskView* row);
    TaskView* current() const { return m_current; }
    // Moves the keyboard to `row`, which becomes the current one, and shows it.
    void focus(TaskView* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCurrent(TaskView* row);
    void replaceGone();

    std::function<TaskView*()> m_firstRow;
    QPointer<TaskView> m_current;
    bool m_replacing = false;
    bool m_pending = false;
};
