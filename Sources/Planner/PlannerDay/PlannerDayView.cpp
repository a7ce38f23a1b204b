/*
 * Stacks an optional title, an all-day row and a scrolling hour grid, and keeps them in step with
 * one day's store. The constructor builds the widgets and sets two watches: a new id of the timed
 * child state binds the grid again, and a changed day renews the title and, on another date, the
 * all-day strip. Becoming visible sends SetupDay, whose new id sets off the first watch, and
 * scrolls to the current hour.
 */
#include "Planner/PlannerDay/PlannerDayView.h"

#include "Planner/PlannerDayTitleView.h"

#include "Arch/Reducer.h"
#include "Planner/AllDayEvents/AllDayEventsView.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Components/Base/Divider.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/TextColor.h"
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
QWidget* divider(QWidget* parent) { return new Divider(Qt::Horizontal, 1.0, parent); }

} // namespace

// The dependencies are kept as a member because all-day strips are also built later, from store
// callbacks, and should see the same ones.
PlannerDayView::PlannerDayView(Date date, arch::Store<PlannerDayFeature> store, QWidget* parent)
    : QWidget(parent),
      m_dependencies(arch::derivedDependencies({})),
      m_calendar(arch::dependency<arch::CalendarProvider>()),
      m_date(date),
      m_store(std::move(store))
{
    setAccessibleName(tr("Planner day"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    const auto calendar = m_calendar;
    // Read once, at construction. Without a title the later code tests m_title before using it.
    if (m_store->showDateTitle) {
        m_title = new PlannerDayTitleView(m_store->day, this);
        m_title->setContentsMargins(41, 0, 0, 8);
        root->addWidget(m_title);
        root->addSpacing(8);
        root->addWidget(divider(this));
    }
    m_allDayRow = new QWidget(this);
    auto* allDay = new QHBoxLayout(m_allDayRow);
    allDay->setContentsMargins(4, 2, 0, 2);
    allDay->setSpacing(8);
    auto* label = new QLabel(tr("all-day"), m_allDayRow);
    label->setFont(customFont(TextStyle::Caption2, QFont::Medium));
    Theme::colorText(label, &Theme::customGray);
    label->setFixedWidth(36);
    allDay->addWidget(label, 0, Qt::AlignTop);
    root->addWidget(m_allDayRow);
    root->addWidget(divider(this));
    // Needs the row and its label: the strip is appended after the label and takes the remaining
    // width.
    rebuildAllDay();

    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(tr("Hours of the day")); // a Tab stop of its own
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget hands ownership to the scroll area.
    m_grid = new DayGridSurface(m_store->hourHeight, DayGridSurface::TimeLine::todayColumn);
    m_scroll->setWidget(m_grid);
    root->addWidget(m_scroll, 1);

    // The timed area follows the day's child state, which `setupDay` replaces.
    auto columns = [this] {
        auto child = m_store.scope<PlannerDayEventsFeature>(
            &PlannerDayFeature::State::plannerDayEventsState,
            arch::caseOf<PlannerDayFeature::Action, PlannerDayFeature::PlannerDayEventsAction>());
        // The column's day comes from the child state, not from the parent's day, so the two agree
        // once SetupDay has run.
        m_grid->setColumns({{m_store->plannerDayEventsState.day, child}});
    };
    columns();
    // Watching the id alone keeps the columns in place while events or tasks inside the timed area
    // change.
    m_store.onChange(this, [](const PlannerDayFeature::State& s) { return s.plannerDayEventsState.id; },
                    [columns](const QString&) { columns(); });
    m_store.onChange(this, [](const PlannerDayFeature::State& s) { return s.day; }, [this, calendar](const Date& day) {
        if (m_title)
            m_title->setDay(day);
        rebuildAllDay();
    });
}

QString PlannerDayView::titleText() const { return m_title ? m_title->text() : QString(); }

void PlannerDayView::rebuildAllDay()
{
    // The strip keeps its own state while the day stays on the same date.
    const arch::DependencyScope scope(m_dependencies);
    const auto& calendar = m_calendar;
    const QString key = QStringLiteral("allDayEvents-")
                        + m_store->day.toQDateTime(calendar.timeZone).toString(QStringLiteral("dd/MM"));
    // 08:00 and 17:00 on 5 March both give "allDayEvents-05/03", so the strip survives a change of
    // time. The pointer test lets the first call through.
    if (key == m_allDayKey && m_allDay)
        return;
    m_allDayKey = key;
    // Deleting the old strip also takes it out of the row's layout, so the new one fills its place
    // beside the label.
    delete m_allDay;
    m_allDay = new AllDayEventsView(m_store->day, m_allDayRow);
    m_allDay->setTitledOnEveryDay(true);
    m_allDay->setObjectName(key);
    static_cast<QHBoxLayout*>(m_allDayRow->layout())->addWidget(m_allDay, 1);
}

void PlannerDayView::scrollToCurrentHour()
{
    // Centres the current hour: at y 900 in a viewport 600 high the target is 600. Early hours
    // give a negative target, which the clamp turns into 0, and late ones stop at the end of the
    // scroll range.
    const int target = int(m_grid->currentHourY() - m_scroll->viewport()->height() / 2.0);
    m_scroll->verticalScrollBar()->setValue(std::clamp(target, 0, m_scroll->verticalScrollBar()->maximum()));
}

void PlannerDayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from its minimised state sends another show event; the flag keeps it from
    // scrolling and setting up again.
    if (m_visible)
        return;
    m_visible = true;
    // Once laid out: every column opens on the current hour.
    QTimer::singleShot(0, this, [this] { scrollToCurrentHour(); });
    // Sent on each real return to view, so both child states start anew then.
    m_store.send(PlannerDayFeature::SetupDay{});
}

void PlannerDayView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Spontaneous hides come from the window system, as when minimising. Only a hide made by the
    // application arms the next setup.
    if (!event->spontaneous())
        m_visible = false;
}
