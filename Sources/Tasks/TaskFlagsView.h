#pragma once

#include "VelCore/Models/TaskDo.h"

#include <QDateTime>
#include <QWidget>

class TaskChip;

// The reminder and deadline flags at the end of a task row's title line.
class TaskFlagsView : public QWidget {
    Q_OBJECT
public:
    explicit TaskFlagsView(QWidget* parent = nullptr);

    // Redraws for the task as of `now`.
    void setTask(const TaskDo& task, const QDateTime& now = QDateTime::currentDateTime());

    TaskChip* reminderFlag() const { return m_reminder; }
    TaskChip* deadlineFlag() const { return m_deadline; }

private:
    TaskChip* m_reminder;
    TaskChip* m_deadline;
};
