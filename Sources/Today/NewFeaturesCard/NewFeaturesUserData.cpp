/*
 * Stores the version by fetching the user record, changing one field and updating it, and supplies
 * the running version from the Qt application object.
 */
#include "Today/NewFeaturesCard/NewFeaturesUserData.h"

#include "Data/LocalStore/Database/Failure.h"

#include <QCoreApplication>

QCoro::Task<> updateNewFeaturesUserData(DataManager swiftData, QString version)
{
    try {
        const UserInfo base = co_await swiftData.userDB.fetchUserInfo();
        // Changed as a copy, because updateUserInfo takes the fetched record too.
        UserInfo user = base;
        user.updateNotification = version;
        co_await swiftData.userDB.updateUserInfo(user, base);
    } catch (const std::exception&) {
        printLine(QStringLiteral("Error updating new features user data."));
    }
}

QString runningAppVersion()
{
    return QCoreApplication::applicationVersion();
}
