/*
 * Shows a task's reminder and deadline as two chips side by side, or hides them when the date is
 * missing or the task belongs to the completed project. setTask works out texts and colours from
 * the task and the given time and can be called again on the same view. It reads no clock itself,
 * so labels and the red colour stay as they are until the next call.
 */
#include "Tasks/TaskFlagsView.h"

#include "Components/Base/AccessibleRole.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"
#include "Tasks/TaskChip.h"
#include "Utilities/DateHelpers.h"

#include <QHBoxLayout>

TaskFlagsView::TaskFlagsView(QWidget* parent)
    : QWidget(parent), m_reminder(new TaskChip(this)), m_deadline(new TaskChip(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (TaskChip* chip : {m_reminder, m_deadline}) {
        applyCustomFont(chip, TextStyle::Footnote, QFont::DemiBold);
        // The layout gives a hidden chip no room or spacing, so a deadline alone starts at the
        // left edge.
        row->addWidget(chip);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TaskFlagsView::setTask(const TaskDo& task, const QDateTime& now)
{
    const bool hidden = task.projectID == QLatin1String("completed");
    const QString bell = QStringLiteral("bell.fill");

    if (!hidden && task.reminder) {
        if (task.isRepeating.value_or(false)) {
            m_reminder->set(QString(), QString(), bell, Theme::customGray());
            // The name has to come after set, which would overwrite it with the empty text.
            AccessibleRole::setName(m_reminder, tr("Reminder"));
        } else {
            // Both times are put in the same zone, so the day comparisons below follow the user's
            // calendar day.
            const QDateTime at = task.reminder->toQDateTime(now.timeZone());
            const bool past = at < now;
            QString text = at.toString(QStringLiteral("HH:mm"));
            // The day is added for a reminder from an earlier date: at 10:00, one from 09:30 today
            // reads "09:30", while yesterday's has the day label in front. Both are red.
            if (past && at.date() != now.date())
                text = DateHelpers::relativeDayLabel(at, now) + QLatin1Char(' ') + text;
            m_reminder->set(QString(), text, bell, past ? Theme::redText() : Theme::customGray());
        }
        m_reminder->show();
    } else {
        m_reminder->hide();
    }

    if (!hidden && task.deadline) {
        const QDateTime at = task.deadline->toQDateTime(now.timeZone());
        // The comparison is by date, so a deadline at any hour of today turns red.
        const bool today = at.date() == now.date();
        m_deadline->set(QStringLiteral("flag.checkered"), DateHelpers::shortDayLabel(at, true, now), QString(),
                        today ? Theme::redText() : Theme::customGray());
        m_deadline->show();
    } else {
        m_deadline->hide();
    }
    updateGeometry();
}
