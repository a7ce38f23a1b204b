/*
 * Lays out the week board and keeps its columns in step with the store. Showing the view sends
 * UpdateWeekDays; the reducer fills in the dates, the observer sees them change, and
 * rebuildColumns() replaces the titles, the all-day strips and the grid's stores. Changes to
 * events or calendars touch only the height of the all-day row here.
 */
#include "Planner/PlannerWeek/PlannerWeekView.h"

#include "Planner/PlannerDayTitleView.h"

#include "Planner/AllDayEvents/AllDayEventsView.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Components/Base/Divider.h"
#include "Planner/PlannerGeometry.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QFrame>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Any shape but HLine gives a vertical line. The parent owns the result.
QWidget* line(QWidget* parent, QFrame::Shape shape, double opacity = 1)
{
    return new Divider(shape == QFrame::HLine ? Qt::Horizontal : Qt::Vertical, opacity, parent);
}
} // namespace

// The dependencies are captured here for the stores that rebuildColumns() creates later.
// m_calendar is also read once and serves only the all-day height.
PlannerWeekView::PlannerWeekView(arch::Store<PlannerWeekFeature> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_dependencies(arch::derivedDependencies({})), m_calendar(arch::dependency<arch::CalendarProvider>())
{
    setAccessibleName(tr("Week"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_titles = new QWidget(this);
    m_titlesLayout = new QHBoxLayout(m_titles);
    m_titlesLayout->setContentsMargins(41, 0, 0, 8);
    m_titlesLayout->setSpacing(0);
    root->addWidget(m_titles);
    root->addWidget(line(this, QFrame::HLine));
    m_allDayRow = new QWidget(this);
    m_allDayLayout = new QHBoxLayout(m_allDayRow);
    m_allDayLayout->setContentsMargins(41, 2, 0, 2);
    m_allDayLayout->setSpacing(0);
    root->addWidget(m_allDayRow);
    root->addWidget(line(this, QFrame::HLine));

    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(tr("Hours of the week")); // a Tab stop of its own
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is always shown, so it takes the same width at all times; the header margins set
    // below rely on that.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid = new DayGridSurface(m_store->hourHeight, DayGridSurface::TimeLine::acrossColumns);
    m_scroll->setWidget(m_grid);
    root->addWidget(m_scroll, 1);
    // The header's columns stand over the grid's, beside the scroll bar.
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    m_titlesLayout->setContentsMargins(41, 0, bar, 8);
    m_allDayLayout->setContentsMargins(41, 2, bar, 2);

    // Builds from what the store already holds; later changes come through the observer.
    rebuildColumns();
    m_store.onChange(this, [](const PlannerWeekFeature::State& s) { return std::make_pair(s.weekDates, s.day); },
                     [this](const auto&) { rebuildColumns(); });
    SharedKey::allEvents().observe(this, [this](const auto&) { updateAllDayHeight(); });
    SharedKey::allCalendars().observe(this, [this](const auto&) { updateAllDayHeight(); });
}

// The fullest day sets the height for the whole row: days with 0, 3 and 1 events give 60. A week
// without events, or an empty list of dates, gives 20.
double PlannerWeekView::allDayHeight(const QList<Date>& weekDates, const arch::IdentifiedArray<Event>& events,
                                     const arch::IdentifiedArray<UserCalendar>& calendars,
                                     const arch::CalendarValue& calendar)
{
    qsizetype most = 0;
    for (Date day : weekDates)
        most = std::max(most, AllDayEventsView::eventsOn(day, events, calendars, calendar).size());
    return std::max(20.0, 20.0 * double(most));
}

double PlannerWeekView::allDayHeight() const
{
    return allDayHeight(m_store->weekDates, SharedKey::allEvents().value(), SharedKey::allCalendars().value(),
                        m_calendar);
}

// The 4 extra points are the layout's top and bottom margins of 2 each, so three lines make a row
// of 64.
void PlannerWeekView::updateAllDayHeight() { m_allDayRow->setFixedHeight(int(allDayHeight()) + 4); }

QStringList PlannerWeekView::dayTitles() const
{
    QStringList out;
    for (PlannerDayTitleView* title : m_titleLabels)
        out << title->text();
    return out;
}

void PlannerWeekView::rebuildColumns()
{
    const QList<Date> dates = m_store->weekDates;
    const Date day = m_store->day;
    // A new reference day rebuilds the columns with fresh stores, also within the same week.
    if (dates == m_shownDates && day == m_shownDay && m_grid->columnCount() == dates.size())
        return;
    m_shownDates = dates;
    m_shownDay = day;
    // Must live until the end of the method: the strips and stores made below are then created
    // under the view's own dependencies, not those of whoever triggered the change.
    const arch::DependencyScope scope(m_dependencies);

    // Deleting a title also removes it from its layout. The strips and dividers are in no list of
    // ours, so their layout is emptied item by item.
    qDeleteAll(m_titleLabels);
    m_titleLabels.clear();
    // takeAt() hands over the item, but the item does not own its widget. Both are deleted, the
    // widget first because it is reached through the item.
    while (QLayoutItem* item = m_allDayLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QList<std::pair<Date, arch::Store<PlannerDayEventsFeature>>> columns;
    for (int i = 0; i < dates.size(); ++i) {
        const Date date = dates[i];
        auto* title = new PlannerDayTitleView(date, m_titles);
        m_titlesLayout->addWidget(title, 1);
        m_titleLabels << title;

        auto* strip = new AllDayEventsView(date, m_allDayRow);
        strip->setTitledOnEveryDay(i == 0);
        // The name holds the instant in UTC, so for a zone two hours ahead, local midnight reads
        // as 22:00 of the day before.
        strip->setObjectName(QStringLiteral("all-day-events-") + date.toQDateTime(QTimeZone::utc()).toString(Qt::ISODate));
        m_allDayLayout->addWidget(strip, 1);
        // Dividers stand only between strips: seven days get six.
        if (i + 1 < dates.size())
            m_allDayLayout->addWidget(line(m_allDayRow, QFrame::VLine, 0.5));
        columns.append({date, arch::Store<PlannerDayEventsFeature>(PlannerDayEventsFeature::State::forWeekColumn(date))});
    }
    m_grid->setColumns(columns);
    updateAllDayHeight();
}

void PlannerWeekView::scrollToCurrentHour()
{
    // Puts the current time in the middle of the viewport, kept within the bar's range: at y 900
    // with a viewport of 600 it scrolls to 600, while y 100 would give -200 and becomes 0.
    const int target = int(m_grid->currentHourY() - m_scroll->viewport()->height() / 2.0);
    m_scroll->verticalScrollBar()->setValue(std::clamp(target, 0, m_scroll->verticalScrollBar()->maximum()));
}

void PlannerWeekView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from its minimised state sends another show event; the flag keeps that
    // from scrolling away from the user's place and fetching again.
    if (m_visible)
        return;
    m_visible = true;
    // Waits for the event loop, since the viewport height and the bar's maximum are settled only
    // once the layout has run.
    QTimer::singleShot(0, this, [this] { scrollToCurrentHour(); });
    m_store.send(PlannerWeekFeature::UpdateWeekDays{std::nullopt});
}

void PlannerWeekView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as on minimising, and does not count. Only
    // a hide from within the program makes the next show scroll and refresh.
    if (!event->spontaneous())
        m_visible = false;
}
