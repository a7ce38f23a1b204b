/*
 * Defines the planner's log categories; lcDayPages leaves debug messages off unless logging rules
 * enable them.
 */
#include "Planner/PlannerLog.h"

Q_LOGGING_CATEGORY(lcPlannerDayEvents, "com.velbin.PlannerDayEventsFeature")
Q_LOGGING_CATEGORY(lcEventFeature, "com.velbin.EventFeature")
Q_LOGGING_CATEGORY(lcPlannerTask, "com.velbin.PlannerTaskFeature")
Q_LOGGING_CATEGORY(lcDayPages, "com.velbin.DayPageController", QtInfoMsg)
