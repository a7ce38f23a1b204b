#pragma once

#include <QLoggingCategory>

// Log categories: "com.velbin" for the app and one "com.velbin.<client>" per
// client. Declare a client's category with VELBIN_LOG_CATEGORY in its .cpp.
Q_DECLARE_LOGGING_CATEGORY(lcVelbin)
Q_DECLARE_LOGGING_CATEGORY(lcSyncManager)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

#define VELBIN_LOG_CATEGORY(name, category) Q_LOGGING_CATEGORY(name, "com.velbin." category)

namespace Log {
// Installs the message format used by the program: time, level, category, text.
void installMessagePattern();
}
