#pragma once

#include "Arch/Describe.h"
#include "VelCore/Date.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One highlight of a day summary.
struct DayEvent {
    QString id;
    QString title;
    QString description;
    std::optional<QString> emoji;
    bool isEncrypted = false;

    bool operator==(const DayEvent&) const = default;

    VEL_FIELDS(id, title, description, emoji, isEncrypted)
};

// The assistant's summary of one day.
struct DaySummary {
    Date creationDate;
    QString id;
    std::optional<QString> greeting;
    QString onThisDay;
    QStringList meetings;
    QStringList classes;
    std::optional<QList<DayEvent>> importantEvents;
    bool isEncrypted = false;
    std::optional<QList<DayEvent>> upcoming;
    QString userID;
    bool seen = false;

    bool operator==(const DaySummary&) const = default;

    VEL_FIELDS(creationDate, id, greeting, onThisDay, meetings, classes, importantEvents, isEncrypted, upcoming,
               userID, seen)
};
