/*
 * Defines the logging category under which event editor messages are filtered.
 */
#include "Events/EventLog.h"

Q_LOGGING_CATEGORY(lcEventEditorFeature, "com.velbin.EventEditorFeature")
