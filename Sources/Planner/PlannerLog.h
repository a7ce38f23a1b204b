#pragma once

#include <QLoggingCategory>

// The planner's log categories; lines name tasks and events by id only.
Q_DECLARE_LOGGING_CATEGORY(lcPlannerDayEvents)
Q_DECLARE_LOGGING_CATEGORY(lcEventFeature)
Q_DECLARE_LOGGING_CATEGORY(lcPlannerTask)
Q_DECLARE_LOGGING_CATEGORY(lcDayPages)
