#include "Planner/AllDayEvents/AllDayEventsView.h"

#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

AllDayEventsView::AllDayEventsView(Date date, QWidget* parent)
    : QWidget(parent), m_store(AllDayEventsFeature::State(date)), m_calendar(arch::dependency<arch::CalendarProvider>())
{
    setAccessibleName(tr("All-day events"));
    SharedKey::allEvents().observe(this, [this](const auto&) { reload(); });
    SharedKey::allCalendars().observe(this, [this](const auto&) { reload(); });
    reload();
}

QList<Event> AllDayEventsView::eventsOn(Date date, const arch::IdentifiedArray<Event>& events,
                                        const arch::IdentifiedArray<UserCalendar>& calendars,
                                        const arch::CalendarValue& calendar)
{
    QList<Event> out;
    for (const Event& event : events) {
        if (!EventUtils::isAllDayEvent(event, date, calendar))
            continue;
        const UserCalendar* listed = calendars.byId(event.calendarID);
        if (listed && !listed->isVisible)
            continue;
        out.append(event);
    }
    return out;
}

void AllDayEventsView::reload()
{
    m_events = eventsOn(m_store->date, SharedKey::allEvents().value(), SharedKey::allCalendars().value(), m_calendar);
    QStringList names;
    for (const Event& e : m_events)
        names << e.title;
    setAccessibleDescription(names.join(QStringLiteral(", ")));
    updateGeometry();
    update();
}

QStringList AllDayEventsView::shownTitles() const
{
    QStringList out;
    for (const Event& e : m_events)
        out << e.title;
    return out;
}

QSize AllDayEventsView::sizeHint() const { return QSize(80, int(std::max<qsizetype>(1, m_events.size()) * 20)); }

void AllDayEventsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(customFont(TextStyle::Caption, QFont::Medium));
    for (int i = 0; i < m_events.size(); ++i) {
        const QRectF chip(0, i * 20 + 1, width() - 2, 18);
        const QColor color = Theme::colorFromHex(m_events[i].color);
        QPainterPath path;
        path.addRoundedRect(chip, 4, 4);
        painter.fillPath(path, Theme::withOpacity(color, 0.3));
        painter.setPen(Theme::isDark() ? Qt::white : Qt::black);
        const QRectF text = chip.adjusted(6, 0, -4, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(m_events[i].title, Qt::ElideRight, int(text.width())));
    }
}
