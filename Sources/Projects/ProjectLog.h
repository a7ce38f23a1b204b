/*
 * Declares two Qt logging categories for use across source files.
 */
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcProjectFeature)
Q_DECLARE_LOGGING_CATEGORY(lcProjectEditorFeature)
