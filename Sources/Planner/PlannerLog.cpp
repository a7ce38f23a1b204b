#include "Planner/PlannerLog.h"

Q_LOGGING_CATEGORY(lcPlannerDayEvents, "com.velbin.PlannerDayEventsFeature")
