#pragma once

#include "VelCore/Models/TaskDo.h"

#include <QWidget>

class TaskChip;

// Under a completed or deleted task's title: the icon and title of the
// project it came from, looked up in the shared projects when drawn.
class TaskProjectReferenceView : public QWidget {
    Q_OBJECT
public:
    explicit TaskProjectReferenceView(QWidget* parent = nullptr);

    void setTask(const TaskDo& task);
    // Empty when nothing is shown.
    QString text() const;
    TaskChip* chip() const { return m_chip; }

private:
    TaskChip* m_chip;
};
