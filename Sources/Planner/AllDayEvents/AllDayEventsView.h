#pragma once

#include "Arch/Store.h"
#include "Planner/AllDayEvents/AllDayEventsFeature.h"

#include <QWidget>

// One day's all-day strip: a chip per all-day event of a shown calendar on
// that day, from the shared event file. It runs a store of its own.
class AllDayEventsView : public QWidget {
    Q_OBJECT
public:
    explicit AllDayEventsView(Date date, QWidget* parent = nullptr);

    const arch::Store<AllDayEventsFeature>& store() const { return m_store; }
    QStringList shownTitles() const;
    // The events the strip shows on `date`.
    static QList<Event> eventsOn(Date date, const arch::IdentifiedArray<Event>& events,
                                 const arch::IdentifiedArray<UserCalendar>& calendars,
                                 const arch::CalendarValue& calendar);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();

    arch::Store<AllDayEventsFeature> m_store;
    arch::CalendarValue m_calendar;
    QList<Event> m_events;
};
