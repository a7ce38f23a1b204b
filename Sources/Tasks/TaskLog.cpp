/*
 * Defines both logging categories, once for the whole program.
 */
#include "Tasks/TaskLog.h"

Q_LOGGING_CATEGORY(lcTaskFeature, "com.velbin.TaskFeature")
Q_LOGGING_CATEGORY(lcTaskEditorFeature, "com.velbin.TaskEditorFeature")
