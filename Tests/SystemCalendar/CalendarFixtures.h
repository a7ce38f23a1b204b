#pragma once

#include "Platform/Calendar/VdirCalendarFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// Test helpers of the calendar store: a vdir folder in the test's folder,
// fixture files in it, and occurrence starts as UTC text.
namespace CalendarFixtures {

// Wraps VEVENT lines (and any VTIMEZONE) in a VCALENDAR with CRLF line ends.
inline QByteArray ics(const QString& body)
{
    QString text = QStringLiteral("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Tests//Fixtures//EN\n") + body.trimmed()
        + QStringLiteral("\nEND:VCALENDAR\n");
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8();
}

inline QString makeCalendar(const QString& root, const QString& name, const QString& displayName = {})
{
    const QString path = root + u'/' + name;
    QDir().mkpath(path);
    if (!displayName.isEmpty()) {
        QFile f(path + QStringLiteral("/displayname"));
        if (f.open(QIODevice::WriteOnly))
            f.write(displayName.toUtf8());
    }
    return path;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

inline Date utc(const char* iso)
{
    return Date::fromQDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
}

inline QString isoUtc(Date date)
{
    return date.toQDateTime(QTimeZone::utc()).toUTC().toString(Qt::ISODate);
}

inline std::string starts(const QList<SystemEvent>& events)
{
    QStringList result;
    for (const SystemEvent& e : events)
        result << isoUtc(e.startDate);
    return result.join(u' ').toStdString();
}

inline std::string joined(const QStringList& list)
{
    return list.join(u' ').toStdString();
}

// Collects the warnings of the calendar store's log while it lives.
class StoreLog {
public:
    StoreLog();
    ~StoreLog();
    QStringList lines() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler m_previous;
};

} // namespace CalendarFixtures
