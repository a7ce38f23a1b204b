#pragma once

#include "Arch/Store.h"
#include "Planner/EventPanel/PlannerEventPanelFeature.h"

#include <QFrame>

class QLabel;

// The selected event beside the grid: title, day and times, calendar.
class PlannerEventPanelView : public QFrame {
    Q_OBJECT
public:
    explicit PlannerEventPanelView(arch::Store<PlannerEventPanelFeature> store, QWidget* parent = nullptr);

    QString titleText() const;
    QString timeText() const;

private:
    void render();

    arch::Store<PlannerEventPanelFeature> m_store;
    arch::CalendarValue m_zone;
    QLabel* m_title;
    QLabel* m_time;
    QLabel* m_calendar;
};
