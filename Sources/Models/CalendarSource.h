#pragma once

#include "VelCore/Json.h"

#include <QHashFunctions>
#include <QString>

// Where an event or a calendar comes from: the system calendar store or an
// online calendar account named by its e-mail.
class CalendarSource {
public:
    enum class Kind { appleCalendar, googleCalendar };

    CalendarSource() = default;
    static CalendarSource appleCalendar() { return CalendarSource(Kind::appleCalendar, QString()); }
    static CalendarSource googleCalendar(const QString& email) { return CalendarSource(Kind::googleCalendar, email); }

    Kind kind() const { return m_kind; }
    bool isAppleCalendar() const { return m_kind == Kind::appleCalendar; }
    bool isGoogleCalendar() const { return m_kind == Kind::googleCalendar; }
    // The account's e-mail; empty for the system store.
    const QString& email() const { return m_email; }

    bool operator==(const CalendarSource&) const = default;

    QJsonValue toJson() const;
    static CalendarSource fromJson(const QJsonValue& json);
    QString debugDescription() const;

private:
    CalendarSource(Kind kind, QString email) : m_kind(kind), m_email(std::move(email)) {}

    Kind m_kind = Kind::appleCalendar;
    QString m_email;
};

size_t qHash(const CalendarSource& source, size_t seed = 0) noexcept;
