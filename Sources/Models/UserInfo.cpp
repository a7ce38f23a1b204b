#include "Models/UserInfo.h"

#include "Models/JsonCoding.h"

#include <QCoreApplication>

UserInfo::UserInfo(std::optional<QMap<QString, bool>> badges, qint64 completedTasks, QString email, bool hadChanges,
                   QString id, Date memberSince, QString nickname, std::optional<QString> recoveryCode,
                   QString userName)
    : badges(std::move(badges)), completedTasks(completedTasks), email(std::move(email)), hadChanges(hadChanges),
      id(id), memberSince(memberSince), nickname(std::move(nickname)), recoveryCode(std::move(recoveryCode)),
      updateNotification(currentAppVersion()), userID(id), userName(std::move(userName))
{
}

UserInfo UserInfo::empty()
{
    return UserInfo(QMap<QString, bool>(), 0, QString(), true, QString(), Date::now(), QString(), std::nullopt,
                    QString());
}

QString UserInfo::currentAppVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

QJsonValue UserInfo::toJson() const
{
    QJsonObject o;
    Json::put(o, QStringLiteral("badges"), badges);
    Json::put(o, QStringLiteral("completedTasks"), completedTasks);
    Json::put(o, QStringLiteral("email"), email);
    Json::put(o, QStringLiteral("hadChanges"), hadChanges);
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("memberSince"), memberSince);
    Json::put(o, QStringLiteral("nickname"), nickname);
    Json::put(o, QStringLiteral("recoveryCode"), recoveryCode);
    Json::put(o, QStringLiteral("updateNotification"), updateNotification);
    Json::put(o, QStringLiteral("userID"), userID);
    Json::put(o, QStringLiteral("userName"), userName);
    return o;
}

UserInfo UserInfo::fromJson(const QJsonValue& json)
{
    const QJsonObject o = Json::requireObject(json);
    UserInfo u;
    u.badges = Json::optional<QMap<QString, bool>>(o, QStringLiteral("badges"));
    u.completedTasks = Json::optional<qint64>(o, QStringLiteral("completedTasks"));
    u.email = Json::require<QString>(o, QStringLiteral("email"));
    u.hadChanges = Json::require<bool>(o, QStringLiteral("hadChanges"));
    u.id = Json::require<QString>(o, QStringLiteral("id"));
    u.memberSince = Json::require<Date>(o, QStringLiteral("memberSince"));
    u.nickname = Json::require<QString>(o, QStringLiteral("nickname"));
    u.recoveryCode = Json::optional<QString>(o, QStringLiteral("recoveryCode"));
    u.updateNotification = Json::require<QString>(o, QStringLiteral("updateNotification"));
    u.userID = Json::require<QString>(o, QStringLiteral("userID"));
    u.userName = Json::require<QString>(o, QStringLiteral("userName"));
    return u;
}
