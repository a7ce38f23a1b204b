#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

#include <optional>

// How urgently a notification asks for attention.
enum class InterruptionLevel { passive, active, timeSensitive, critical };

QString interruptionLevelName(InterruptionLevel level);
std::optional<InterruptionLevel> interruptionLevelFromName(const QString& name);

// The wall-clock moment a one-shot request fires at: year to second, read in
// whatever time zone is current when the request is armed.
struct NotificationTrigger {
    QDate date;
    QTime time;

    static NotificationTrigger matching(const QDateTime& moment);
    // The moment in `zone`; a wall time inside a DST gap moves forward.
    QDateTime moment(const QTimeZone& zone) const;
    bool isValid() const { return date.isValid() && time.isValid(); }
    bool operator==(const NotificationTrigger&) const = default;
};

struct NotificationContent {
    QString title;
    std::optional<QString> body;
    InterruptionLevel interruptionLevel = InterruptionLevel::active;
    bool operator==(const NotificationContent&) const = default;
};

struct NotificationRequest {
    QString identifier;
    NotificationContent content;
    NotificationTrigger trigger;

    bool operator==(const NotificationRequest&) const = default;

    QJsonObject toJson() const;
    // nullopt for an object that lacks a field or holds a wrong one.
    static std::optional<NotificationRequest> fromJson(const QJsonObject& json);
};
