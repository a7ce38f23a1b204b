#pragma once

#include "Arch/Store.h"
#include "Planner/PlannerWeek/PlannerWeekFeature.h"

#include <QWidget>

class AllDayEventsView;
class DayGridSurface;
class QHBoxLayout;
class QLabel;
class QScrollArea;

// The week board: the titles of the week's days, a row of all-day strips,
// and one scrolling grid with the hour labels, the seven day columns (each
// on a store of its own for its day) and the current-time line.
class PlannerWeekView : public QWidget {
    Q_OBJECT
public:
    explicit PlannerWeekView(arch::Store<PlannerWeekFeature> store, QWidget* parent = nullptr);

    const arch::Store<PlannerWeekFeature>& store() const { return m_store; }
    DayGridSurface* grid() const { return m_grid; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QStringList dayTitles() const;
    // The all-day row's height: 20 points a line for the busiest day, at least 20.
    double allDayHeight() const;
    static double allDayHeight(const QList<Date>& weekDates, const arch::IdentifiedArray<Event>& events,
                               const arch::IdentifiedArray<UserCalendar>& calendars,
                               const arch::CalendarValue& calendar);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildColumns();
    void updateAllDayHeight();
    void scrollToCurrentHour();

    arch::Store<PlannerWeekFeature> m_store;
    arch::DependencyValues m_dependencies;
    arch::CalendarValue m_calendar;
    QWidget* m_titles = nullptr;
    QHBoxLayout* m_titlesLayout = nullptr;
    QWidget* m_allDayRow = nullptr;
    QHBoxLayout* m_allDayLayout = nullptr;
    QScrollArea* m_scroll = nullptr;
    DayGridSurface* m_grid = nullptr;
    QList<class PlannerDayTitleView*> m_titleLabels;
    QList<Date> m_shownDates;
    Date m_shownDay;
    bool m_visible = false;
};
