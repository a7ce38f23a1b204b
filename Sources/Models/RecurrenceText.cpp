#include "Models/RecurrenceText.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace RecurrenceText {

QString formatUntil(Date date)
{
    // Whole seconds toward the past, as a formatter drops the fraction. A date
    // beyond the four-digit years (a decoded value may be any finite number)
    // is written as the nearest one the form holds, so it reads back.
    constexpr double first = -62135596800.0; // 0001-01-01T00:00:00Z
    constexpr double last = 253402300799.0;  // 9999-12-31T23:59:59Z
    const double seconds = std::floor(date.timeIntervalSince1970());
    const qint64 unixSeconds = static_cast<qint64>(seconds >= first ? std::min(seconds, last) : first);
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc());
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QStringLiteral("%1%2%3T%4%5%6Z")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

static bool allAsciiDigits(QStringView text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

std::optional<Date> parseUntil(const QString& text)
{
    // yyyyMMddTHHmmssZ
    if (text.size() != 16 || text.at(8) != u'T' || text.at(15) != u'Z')
        return std::nullopt;
    const QStringView v(text);
    if (!allAsciiDigits(v.mid(0, 8)) || !allAsciiDigits(v.mid(9, 6)))
        return std::nullopt;
    const QDate date(v.mid(0, 4).toInt(), v.mid(4, 2).toInt(), v.mid(6, 2).toInt());
    const QTime time(v.mid(9, 2).toInt(), v.mid(11, 2).toInt(), v.mid(13, 2).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return Date::fromQDateTime(QDateTime(date, time, QTimeZone::utc()));
}

std::optional<qint64> parseInteger(const QString& text)
{
    QStringView digits(text);
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-'))
        digits = digits.mid(1);
    if (!allAsciiDigits(digits))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace RecurrenceText
