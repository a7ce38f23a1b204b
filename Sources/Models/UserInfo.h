#pragma once

#include "Arch/Describe.h"
#include "VelCore/Fields.h"
#include "VelCore/Date.h"
#include "VelCore/Json.h"

#include <QMap>
#include <QString>

#include <optional>

// The signed-in user's profile.
struct UserInfo {
    std::optional<QMap<QString, bool>> badges;
    std::optional<qint64> completedTasks;
    QString email;
    bool hadChanges = false;
    QString id;
    Date memberSince;
    QString nickname;
    std::optional<QString> recoveryCode;
    QString updateNotification;
    QString userID;
    QString userName;

    UserInfo() = default;
    // userID is the given id; updateNotification the running version.
    UserInfo(std::optional<QMap<QString, bool>> badges, qint64 completedTasks, QString email, bool hadChanges,
             QString id, Date memberSince, QString nickname, std::optional<QString> recoveryCode, QString userName);

    // The value of a stored user record: its fields as stored, with userID
    // taken from the record's id (the record's own userID is not read).
    static UserInfo fromStoredRecord(QMap<QString, bool> badges, qint64 completedTasks, QString email, bool hadChanges,
                                     QString id, Date memberSince, QString nickname,
                                     std::optional<QString> recoveryCode, QString updateNotification,
                                     QString userName);

    // The record of nobody signed in, joined now.
    static UserInfo empty();
    // The application's short version text, "0.0.0" when it has none.
    static QString currentAppVersion();

    bool operator==(const UserInfo&) const = default;

    QJsonValue toJson() const;
    static UserInfo fromJson(const QJsonValue& json);

    // The one field list: equality texts, JSON coding and test failures.
    VEL_FIELDS(badges, completedTasks, email, hadChanges, id, memberSince, nickname, recoveryCode,
               updateNotification, userID, userName)
    VEL_SECRET_FIELDS(recoveryCode)
};
