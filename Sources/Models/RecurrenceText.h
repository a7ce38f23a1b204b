#pragma once

#include "VelCore/Date.h"

#include <QString>

#include <optional>

// The UNTIL form of recurrence-rule lines, "yyyyMMdd'T'HHmmss'Z'", always
// Gregorian, in UTC and with ASCII digits whatever the user's locale.
namespace RecurrenceText {

// Dates before year 1 or after year 9999 are written as the first or last
// second of that range.
QString formatUntil(Date date);
// Only the exact form is read; fractions of a second are not part of it.
std::optional<Date> parseUntil(const QString& text);
// A decimal integer: an optional sign, then only the digits 0-9, within the
// 64-bit range; nothing is trimmed.
std::optional<qint64> parseInteger(const QString& text);

} // namespace RecurrenceText
