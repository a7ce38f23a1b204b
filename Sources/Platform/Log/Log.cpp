/*
 * Defines the shared logging categories and sets one message pattern for the whole process.
 */
#include "Platform/Log/Log.h"

Q_LOGGING_CATEGORY(lcVelbin, "com.velbin")
Q_LOGGING_CATEGORY(lcSyncManager, "com.velbin.syncmanager")
Q_LOGGING_CATEGORY(lcSettings, "com.velbin.settings")

namespace Log {
void installMessagePattern()
{
    // Only the block for the message's level prints, so a critical message reads "error" and a
    // fatal one "fault".
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-debug}debug%{endif}%{if-info}info%{endif}"
                                      "%{if-warning}warning%{endif}%{if-critical}error%{endif}%{if-fatal}fault%{endif} "
                                      "[%{category}] %{message}"));
}
}
