#pragma once

#include "Models/Event.h"
#include "Models/GoogleCalendarColors.h"

#include <QJsonObject>
#include <QTimeZone>

#include <optional>

namespace EventUtils {

// An event of the calendar service, listed under `calendar` of the account,
// as the app's Event; nothing without a start and an end (both date-times or
// both dates). Ids are keyed by the account (GoogleKeys). All-day dates are
// midnights in `zone`.
std::optional<Event> event(const QJsonObject& item, const QJsonObject& calendar, const QString& accountEmail,
                           const std::optional<GoogleCalendarColors>& palette, const QTimeZone& zone);

// An RFC 3339 date-time or a yyyy-MM-dd date (its midnight in `zone`).
std::optional<Date> serviceDate(const QJsonObject& dateObject, const QTimeZone& zone);
QString rfc3339(Date date);

} // namespace EventUtils
