#pragma once

#include <QLoggingCategory>

// The core's own log category ("com.velbin.arch"): the core sits below the
// program's logging setup and names its messages itself.
Q_DECLARE_LOGGING_CATEGORY(lcArch)
