#pragma once

#include "Arch/Store.h"
#include "Planner/PlannerDay/PlannerDayFeature.h"

#include <QWidget>

class AllDayEventsView;
class DayGridSurface;
class QLabel;
class QScrollArea;

// One day of the planner as a column: its title (when the day shows one),
// the all-day strip, and the scrolling day grid with its timed area, the
// current-time line on today and the slot a dragged task or event would
// take. A drag over the grid offers that slot to the task rows through the
// shared drop keys.
class PlannerDayView : public QWidget {
    Q_OBJECT
public:
    PlannerDayView(Date date, arch::Store<PlannerDayFeature> store, QWidget* parent = nullptr);

    const arch::Store<PlannerDayFeature>& store() const { return m_store; }
    Date date() const { return m_date; }
    DayGridSurface* grid() const { return m_grid; }
    QScrollArea* scrollArea() const { return m_scroll; }
    AllDayEventsView* allDayStrip() const { return m_allDay; }
    QString titleText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildAllDay();
    void scrollToCurrentHour();

    arch::DependencyValues m_dependencies;
    arch::CalendarValue m_calendar;
    Date m_date;
    arch::Store<PlannerDayFeature> m_store;
    class PlannerDayTitleView* m_title = nullptr;
    QWidget* m_allDayRow = nullptr;
    AllDayEventsView* m_allDay = nullptr;
    QString m_allDayKey;
    QScrollArea* m_scroll = nullptr;
    DayGridSurface* m_grid = nullptr;
    bool m_visible = false;
};
