#include "Utilities/AccessibilityHelper.h"

#include "Models/LocalizedText.h"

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

QDate localDay(Date date)
{
    return date.toQDateTime().date();
}

QString weekdayName(Date date)
{
    return QLocale().toString(date.toQDateTime(), QStringLiteral("ddd"));
}

QString dayMonth(Date date)
{
    return QLocale().toString(date.toQDateTime(), QStringLiteral("dd/MM"));
}

QDate startOfWeek(const QDate& day)
{
    const int first = static_cast<int>(QLocale().firstDayOfWeek()); // 1 = Monday ... 7 = Sunday
    const int back = (day.dayOfWeek() - first + 7) % 7;
    return day.addDays(-back);
}

QString relativeDayLabel(Date date, Date now)
{
    const QDate today = localDay(now);
    const QDate day = localDay(date);
    const qint64 difference = today.daysTo(day);
    if (difference == 0)
        return tr("Today");
    if (difference == -1)
        return tr("Yesterday");
    if (difference == 1)
        return tr("Tomorrow");
    if ((difference >= 2 && difference <= 7) || (difference >= -7 && difference <= -2))
        return weekdayName(date);
    return dayMonth(date);
}

QString shortRelativeDayLabel(Date date, Date now)
{
    const QDate today = localDay(now);
    const QDate day = localDay(date);
    if (day == today)
        return tr("Today");
    if (day == today.addDays(1))
        return tr("Tomorrow");
    if (startOfWeek(day) == startOfWeek(today))
        return weekdayName(date);
    return dayMonth(date);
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
        parts << LocalizedText("Reminder: %1 at %2", {relativeDayLabel(*task.reminder, now), time}).toString();
    }
    if (task.deadline)
        parts << LocalizedText("Deadline: %1", {shortRelativeDayLabel(*task.deadline, now)}).toString();
    if (task.recurrence)
        parts << LocalizedText("Repeats: %1", {task.recurrence->title()}).toString();
    return parts.join(QStringLiteral(", "));
}

} // namespace AccessibilityHelper
