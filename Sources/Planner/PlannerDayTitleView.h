#pragma once

#include "Arch/BuiltinDependencies.h"
#include "VelCore/Date.h"

#include <QWidget>

#include <functional>

// The heading of a day column: the short weekday and the two-digit day of
// the month, centred; today's number in white on a red disc. It takes all
// the width it is given.
class PlannerDayTitleView : public QWidget {
    Q_OBJECT
public:
    explicit PlannerDayTitleView(Date day, QWidget* parent = nullptr);

    void setDay(Date day);
    Date day() const { return m_day; }
    QString weekdayText() const;
    QString dayNumberText() const;
    // "Wed 05".
    QString text() const { return weekdayText() + u' ' + dayNumberText(); }
    bool isToday() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Date m_day;
    arch::CalendarValue m_calendar;
    std::function<Date()> m_now;
};
