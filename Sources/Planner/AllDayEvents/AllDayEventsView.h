#pragma once

#include "Arch/Store.h"
#include "Planner/AllDayEvents/AllDayEventsFeature.h"
#include "Planner/Event/EventFeature.h"

#include <QWidget>

class AllDayEventView;
class QVBoxLayout;

// One day's all-day strip: a chip per all-day event of a shown calendar
// that covers the day, earliest start first (the longer first at equal
// starts), 20 points apart. It runs a store of its own and follows every
// change of the events it shows and of the calendars' visibility.
class AllDayEventsView : public QWidget {
    Q_OBJECT
public:
    explicit AllDayEventsView(Date date, QWidget* parent = nullptr);

    const arch::Store<AllDayEventsFeature>& store() const { return m_store; }
    QStringList shownTitles() const;
    QList<AllDayEventView*> chips() const { return m_chips; }
    // The events the strip shows on `date`, in its order.
    static QList<Event> eventsOn(Date date, const arch::IdentifiedArray<Event>& events,
                                 const arch::IdentifiedArray<UserCalendar>& calendars,
                                 const arch::CalendarValue& calendar);
    // The chips' block states for `date`.
    arch::IdentifiedArray<EventFeature::State> makeAllDayEventsStates(Date date) const;

    QSize sizeHint() const override;
    // Whether a chip of an event that began on an earlier day names it here too: true where
    // no strip of the day before stands beside this one.
    void setTitledOnEveryDay(bool titled);

private:
    void reload();

    arch::Store<AllDayEventsFeature> m_store;
    arch::DependencyValues m_dependencies;
    arch::CalendarValue m_calendar;
    QVBoxLayout* m_layout;
    QList<AllDayEventView*> m_chips;
    bool m_titledOnEveryDay = false;
    QList<Event> m_shown;
};
