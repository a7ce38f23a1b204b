#pragma once

#include "Data/LocalStore/Stores/DataManager.h"

#include <qcoro/qcorotask.h>

#include <QString>

// Records `version` as the one whose new-features notice the user has closed:
// the stored user record's updateNotification, then the shared "userInfo".
// Never throws; a failure is printed and leaves the shared record as it was.
QCoro::Task<> updateNewFeaturesUserData(DataManager swiftData, QString version);

// The running version ("CFBundleShortVersionString"); empty when unknown.
QString runningAppVersion();
