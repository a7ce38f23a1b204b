#pragma once

#include "Arch/Describe.h"
#include "VelCore/Date.h"

#include <QJsonObject>
#include <QJsonValue>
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

    // Keys are the field names; a missing "id" gets a new upper-case UUID,
    // "title" and "description" are required. Throws DecodingError.
    static DayEvent fromJson(const QJsonValue& json);
    // Leaves "emoji" out when absent.
    QJsonObject toJson() const;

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

    // The assistant's reply and the cloud document: keys are the field names.
    // Only "onThisDay" is required; a missing (or null) key gets its default:
    // a new upper-case UUID, now, no greeting, empty lists, no event lists,
    // seen true, empty user id, not encrypted. A key holding another type, or
    // an event that does not decode, fails it all. "creationDate" is seconds
    // since 2001-01-01 UTC. Throws DecodingError.
    static DaySummary fromJson(const QJsonValue& json);
    // Every field; an absent greeting or event list is left out.
    QJsonObject toJson() const;

    // The texts sealed with (or opened by) the recovery code: greeting (an
    // absent one as the empty text), onThisDay, meetings, classes and the
    // titles and descriptions of the events not yet sealed (opened: those
    // sealed). Absent event lists come out empty. Nothing changes when the
    // summary already is in that form, nor when a call throws (the crypto
    // error is passed on).
    void encrypt(const QString& recoveryCode);
    void decrypt(const QString& recoveryCode);

    VEL_FIELDS(creationDate, id, greeting, onThisDay, meetings, classes, importantEvents, isEncrypted, upcoming,
               userID, seen)
};
