#pragma once

#include "Data/LocalStore/Schema/StoredModel.h"

#include "VelCore/Date.h"

#include <QMap>
#include <QString>

#include <optional>

struct UserInfo;

namespace SDSchemaV1 {

// The stored user record; `userID` always equals `id`.
struct SDUserInfo {
    QMap<QString, bool> badges;
    qint64 completedTasks = 0;
    QString email;
    bool hadChanges = false;
    QString id;
    Date memberSince;
    QString nickname;
    std::optional<QString> recoveryCode;
    QString updateNotification;
    QString userID;
    QString userName;

    static constexpr const char* tableName = "SDUserInfo";
    static constexpr const char* modelName = "SDUserInfo";

    static const auto& fields()
    {
        using M = SDUserInfo;
        using stored::field;
        static const auto list = std::make_tuple(
            field("badges", &M::badges), field("completedTasks", &M::completedTasks), field("email", &M::email),
            field("hadChanges", &M::hadChanges), field("id", &M::id), field("memberSince", &M::memberSince),
            field("nickname", &M::nickname), field("recoveryCode", &M::recoveryCode),
            field("updateNotification", &M::updateNotification), field("userID", &M::userID),
            field("userName", &M::userName));
        return list;
    }

    SDUserInfo() = default;
    SDUserInfo(QMap<QString, bool> badges, qint64 completedTasks, QString email, QString id, bool hadChanges,
               Date memberSince, QString nickname, QString userName)
        : badges(std::move(badges)), completedTasks(completedTasks), email(std::move(email)), hadChanges(hadChanges),
          id(id), memberSince(memberSince), nickname(std::move(nickname)), userID(id), userName(std::move(userName))
    {
    }
    explicit SDUserInfo(const UserInfo& userInfo);
    void update(const UserInfo& userInfo);
    UserInfo toUserInfo() const;

    bool operator==(const SDUserInfo&) const = default;
};

} // namespace SDSchemaV1
