#pragma once

#include "Arch/Describe.h"
#include "VelCore/Json.h"

#include <QMap>
#include <QString>

#include <optional>

// One pair of colours of an online calendar's colour table.
struct GoogleCalendarColorDefinition {
    QString background;
    QString foreground;

    bool operator==(const GoogleCalendarColorDefinition&) const = default;

    QJsonValue toJson() const;
    static GoogleCalendarColorDefinition fromJson(const QJsonValue& json);

    VEL_FIELDS(background, foreground)
};

// The colour table of online calendars: calendar and event colours by id.
struct GoogleCalendarColors {
    QString kind;
    QString updated;
    QMap<QString, GoogleCalendarColorDefinition> calendar;
    QMap<QString, GoogleCalendarColorDefinition> event;

    std::optional<GoogleCalendarColorDefinition> calendarColor(const QString& colorID) const;
    std::optional<GoogleCalendarColorDefinition> eventColor(const QString& colorID) const;

    bool operator==(const GoogleCalendarColors&) const = default;

    QJsonValue toJson() const;
    static GoogleCalendarColors fromJson(const QJsonValue& json);

    VEL_FIELDS(kind, updated, calendar, event)
};
