/*
 * Builds the text from optional parts gathered in a list, so an absent field leaves no stray
 * separator when they are joined. Day words come from DateHelpers, judged against the same `now`.
 */
#include "Utilities/AccessibilityHelper.h"

#include "Models/LocalizedText.h"
#include "Utilities/DateHelpers.h"

#include "VelCore/Models/TaskDo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate(localizedTextContext, text);
}

} // namespace

namespace AccessibilityHelper {

QString taskLabel(const TaskDo& task, Date now)
{
    QStringList parts;
    if (task.done)
        parts << tr("Completed");
    parts << (task.title.isEmpty() ? tr("New Task") : task.title);
    if (task.reminder) {
        const QString time = QLocale().toString(task.reminder->toQDateTime().time(), QStringLiteral("HH:mm"));
        parts << LocalizedText("Reminder: %1 at %2", {DateHelpers::relativeDayLabel(task.reminder->toQDateTime(), now.toQDateTime()), time}).toString();
    }
    // The short label has no word for yesterday: on a Wednesday, a reminder from the day before
    // reads "Yesterday" but a deadline reads "Tue".
    if (task.deadline)
        parts << LocalizedText("Deadline: %1", {DateHelpers::shortDayLabel(task.deadline->toQDateTime(), true, now.toQDateTime())}).toString();
    if (task.recurrence)
        parts << LocalizedText("Repeats: %1", {task.recurrence->title()}).toString();
    return parts.join(QStringLiteral(", "));
}

} // namespace AccessibilityHelper
