#pragma once

#include "VelCore/Date.h"

#include <QString>

struct TaskDo;

namespace AccessibilityHelper {

// The spoken description of a task row: done state, title, reminder,
// deadline and repetition, joined by ", ". Day names are judged against `now`.
QString taskLabel(const TaskDo& task, Date now = Date::now());

} // namespace AccessibilityHelper
