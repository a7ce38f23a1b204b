/*
 * Defines the one logging category that the core's warnings go through.
 */
#include "Arch/Log.h"

Q_LOGGING_CATEGORY(lcArch, "com.velbin.arch")
