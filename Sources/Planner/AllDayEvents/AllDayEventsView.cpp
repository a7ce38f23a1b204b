/*
 * Lays out one day's all-day events as a column of chips and rebuilds the column when its content
 * changes. Observers on the shared events and on the shared calendars both lead to reload(), which
 * filters and sorts through eventsOn() and compares the outcome with m_shown before it touches a
 * widget. The chips' states come from makeAllDayEventsStates(), which runs the same filter again,
 * so chips and m_shown follow one order.
 */
#include "Planner/AllDayEvents/AllDayEventsView.h"

#include "Planner/AllDayEvents/AllDayEventView.h"

#include <QVBoxLayout>

#include <algorithm>

AllDayEventsView::AllDayEventsView(Date date, QWidget* parent)
    : QWidget(parent), m_store(AllDayEventsFeature::State(date)), m_dependencies(arch::derivedDependencies({})),
      m_calendar(arch::dependency<arch::CalendarProvider>())
{
    setAccessibleName(tr("All-day events"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
    SharedKey::allEvents().observe(this, [this](const auto&) { reload(); });
    SharedKey::allCalendars().observe(this, [this](const auto&) { reload(); });
    reload();
}

QList<Event> AllDayEventsView::eventsOn(Date date, const arch::IdentifiedArray<Event>& events,
                                        const arch::IdentifiedArray<UserCalendar>& calendars,
                                        const arch::CalendarValue& calendar)
{
    QList<Event> out;
    for (const Event& event : events)
        if (EventUtils::isAllDayEvent(event, date, calendar) && EventUtils::isCalendarVisible(event, calendars))
            out.append(event);
    // The second sort decides and is stable, so events with equal starts keep the later-end-first
    // order of this one. Days 3-4, 3-6 and 1-2 come out as 1-2, 3-6, 3-4.
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.endDate > b.endDate; });
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.startDate < b.startDate; });
    return out;
}

arch::IdentifiedArray<EventFeature::State> AllDayEventsView::makeAllDayEventsStates(Date date) const
{
    arch::IdentifiedArray<EventFeature::State> out;
    for (const Event& event : eventsOn(date, m_store->allEvents.value(), SharedKey::allCalendars().value(), m_calendar))
        out.appendIfAbsent(EventFeature::State(event, date, 0, m_store->hourHeight, 0, 1, 1));
    return out;
}

void AllDayEventsView::reload()
{
    // Has to stand before the states are built, because their constructor looks up the calendar
    // through arch::dependency.
    const arch::DependencyScope scope(m_dependencies);
    const QList<Event> shown =
        eventsOn(m_store->date, m_store->allEvents.value(), SharedKey::allCalendars().value(), m_calendar);
    // Any change of a shown event, not only of their number, rebuilds the chips.
    if (shown == m_shown && !m_chips.isEmpty() == !shown.isEmpty())
        return;
    m_shown = shown;
    // A deleted widget drops out of its layout by itself, so only the stretch is left in m_layout.
    qDeleteAll(m_chips);
    m_chips.clear();
    int index = 0;
    for (const EventFeature::State& state : makeAllDayEventsStates(m_store->date)) {
        auto* chip = new AllDayEventView(state, this);
        chip->setTitledOnEveryDay(m_titledOnEveryDay);
        // Inserting by index keeps the chips in order and ahead of the stretch, which stays last
        // and pushes them to the top.
        m_layout->insertWidget(index++, chip);
        m_chips << chip;
    }
    QStringList names;
    for (const Event& e : m_shown)
        names << e.title;
    setAccessibleDescription(names.join(QStringLiteral(", ")));
    updateGeometry();
}

void AllDayEventsView::setTitledOnEveryDay(bool titled)
{
    m_titledOnEveryDay = titled;
    for (AllDayEventView* chip : std::as_const(m_chips))
        chip->setTitledOnEveryDay(titled);
}

QStringList AllDayEventsView::shownTitles() const
{
    QStringList out;
    for (const Event& e : m_shown)
        out << e.title;
    return out;
}

QSize AllDayEventsView::sizeHint() const
{
    // The 2 taken off is the gap that the last chip does not need: three chips give 58. An empty
    // strip still asks for 20.
    return QSize(80, m_chips.isEmpty() ? 20 : int(m_chips.size()) * 20 - 2);
}
