#pragma once

#include "Arch/BuiltinDependencies.h"
#include "Planner/PlannerDay/PlannerDayView.h"
#include "VelCore/Date.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// The day layout's pager: one day's page (a planner day on a store of its
// own) with the day before and the day after one swipe away. It is bound
// to a date: `setCurrentDate` moves it, a page turn reports the new date.
class DayPageController : public QWidget {
    Q_OBJECT
public:
    explicit DayPageController(Date currentDate, QWidget* parent = nullptr);

    // The date the planner holds now (runs on every update of the bound date).
    void setCurrentDate(Date date);
    Date currentDate() const { return m_currentDate; }
    // Called with the new date when the user turns a page.
    void setOnDateChanged(std::function<void(Date)> onChange) { m_onDateChanged = std::move(onChange); }

    // Turns to the day before (-1) or after (+1), as a swipe does.
    void turnPage(int direction);

    PlannerDayView* page() const { return m_page; }
    // The arranged dates: the day before, the date, the day after (same wall clock).
    QList<Date> arrangedObjects() const { return arrangedDates(m_currentDate, m_calendar); }
    int selectedIndex() const { return 1; }

    static QList<Date> arrangedDates(Date date, const arch::CalendarValue& calendar);
    // "2025-3-5": year, month and day without leading zeros.
    static QString identifier(Date date, const arch::CalendarValue& calendar);
    // The start of the day an identifier names; none for a text that names none.
    static std::optional<Date> dateForIdentifier(const QString& identifier, const arch::CalendarValue& calendar);
    // A page for the day of `date`: a planner day at the start of that day, on a store of its own.
    static PlannerDayView* makePage(Date date, const arch::CalendarValue& calendar, QWidget* parent);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void showPageFor(Date date);

    arch::DependencyValues m_dependencies;
    arch::CalendarValue m_calendar;
    Date m_currentDate;
    QPointer<PlannerDayView> m_page;
    QString m_pageIdentifier;
    std::function<void(Date)> m_onDateChanged;
    double m_swipe = 0;
};
