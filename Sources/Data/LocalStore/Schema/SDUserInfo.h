/*
 * Keeps the user record as plain members and links them, through a static field list, to columns
 * and to members of UserInfo. Two fields do not follow the usual two-way exchange: the recovery
 * code goes only towards the value, and userID has no partner there. Code that fills a record must
 * therefore set userID from id itself, as the long constructor does.
 */
#pragma once

#include "Data/LocalStore/Schema/StoredModel.h"

#include "Models/UserInfo.h"

#include "VelCore/Date.h"

#include <QMap>
#include <QString>

#include <optional>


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
    // Absent in a new record; building one from a UserInfo does not fill it through the field
    // list.
    std::optional<QString> recoveryCode;
    QString updateNotification;
    // Repeats id in its own column, so whoever changes id must change this too.
    QString userID;
    QString userName;

    static constexpr const char* tableName = "SDUserInfo";
    static constexpr const char* modelName = "SDUserInfo";

    static const auto& fields()
    {
        using M = SDUserInfo;
        using V = UserInfo;
        using stored::field;
        // The userID entry has no as(), so the list alone cannot keep it equal to id. Text
        // defaults carry their SQL quotes, which makes '' an empty text and not a missing default.
        static const auto list = std::make_tuple(
            field("badges", &M::badges).defaultsTo("'{}'").as(&V::badges), field("completedTasks", &M::completedTasks).defaultsTo("0").as(&V::completedTasks),
            field("email", &M::email).as(&V::email), field("hadChanges", &M::hadChanges).as(&V::hadChanges),
            field("id", &M::id).isUnique().as(&V::id), field("memberSince", &M::memberSince).as(&V::memberSince),
            field("nickname", &M::nickname).as(&V::nickname),
            // Read back, never written from a value: the keychain holds the code.
            field("recoveryCode", &M::recoveryCode).as(&V::recoveryCode, stored::Direction::intoValue),
            field("updateNotification", &M::updateNotification).defaultsTo("''").as(&V::updateNotification),
            // Always the record's id, on both sides.
            field("userID", &M::userID), field("userName", &M::userName).as(&V::userName));
        return list;
    }

    SDUserInfo() = default;
    // The id is copied, not moved, because it fills both id and userID; moving it into the first
    // could leave the second empty. The recovery code stays absent and updateNotification empty,
    // as neither is a parameter.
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
