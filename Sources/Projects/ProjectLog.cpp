/*
 * Defines the two Qt logging categories that the matching header declares.
 */
#include "Projects/ProjectLog.h"

Q_LOGGING_CATEGORY(lcProjectFeature, "com.velbin.ProjectFeature")
Q_LOGGING_CATEGORY(lcProjectEditorFeature, "com.velbin.ProjectEditorFeature")
