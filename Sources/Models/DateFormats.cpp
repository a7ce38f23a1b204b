/*
 * Derives a medium date format from a locale's long one and formats dates with it.
 */
#include "Models/DateFormats.h"

#include <QRegularExpression>

namespace DateFormats {

QString mediumDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // "dddd, MMMM d, yyyy" loses "dddd, "; the second alternative takes the separators before a
    // trailing weekday.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,\\s]*|[,\\s]*d{4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

QString mediumDate(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, mediumDateFormat(locale));
}

} // namespace DateFormats
