/*
 * Builds UserInfo values and turns them to and from JSON. New values go through the member
 * constructor, which stamps the running version and fills userID from id. fromStoredRecord uses
 * that constructor too, then puts the stored version back.
 */
#include "Models/UserInfo.h"

#include "Models/JsonCoding.h"

#include <QCoreApplication>

// The one id parameter fills both id and userID, so it is copied twice; moving it into id would
// leave userID reading a moved-from string.
UserInfo::UserInfo(std::optional<QMap<QString, bool>> badges, qint64 completedTasks, QString email, bool hadChanges,
                   QString id, Date memberSince, QString nickname, std::optional<QString> recoveryCode,
                   QString userName)
    : badges(std::move(badges)), completedTasks(completedTasks), email(std::move(email)), hadChanges(hadChanges),
      id(id), memberSince(memberSince), nickname(std::move(nickname)), recoveryCode(std::move(recoveryCode)),
      updateNotification(currentAppVersion()), userID(id), userName(std::move(userName))
{
}

UserInfo UserInfo::fromStoredRecord(QMap<QString, bool> badges, qint64 completedTasks, QString email, bool hadChanges,
                                    QString id, Date memberSince, QString nickname,
                                    std::optional<QString> recoveryCode, QString updateNotification, QString userName)
{
    UserInfo user(std::move(badges), completedTasks, std::move(email), hadChanges, std::move(id), memberSince,
                  std::move(nickname), std::move(recoveryCode), std::move(userName));
    // Without this line a loaded record would carry the running version that the constructor put
    // there, not the version it was stored with.
    user.updateNotification = std::move(updateNotification);
    return user;
}

UserInfo UserInfo::empty()
{
    // memberSince is the moment of the call, so two empty values made at different times can
    // compare unequal.
    return UserInfo(QMap<QString, bool>(), 0, QString(), true, QString(), Date::now(), QString(), std::nullopt,
                    QString());
}

QString UserInfo::currentAppVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

// Every field under its name; an absent optional leaves its key out, and
// reading requires every other key.
QJsonValue UserInfo::toJson() const { return VelCoreFields::encode(*this); }

UserInfo UserInfo::fromJson(const QJsonValue& json) { return VelCoreFields::decode<UserInfo>(json); }
