#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

namespace DateFormats {

// The locale's medium date style (en_US "Mar 1, 2025"): its long date form
// with abbreviated month names and without the weekday.
QString mediumDateFormat(const QLocale& locale = QLocale());
QString mediumDate(const QDate& date, const QLocale& locale = QLocale());

} // namespace DateFormats
