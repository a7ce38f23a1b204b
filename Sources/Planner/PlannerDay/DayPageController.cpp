/*
 * Shows one day's page and swaps it for a new one when the date moves to another calendar day.
 * setCurrentDate stores the exact date and hands it to showPageFor, where the day's identifier
 * decides whether the present page can stay. A swipe goes through turnPage, which reports to the
 * callback if one is set; the page then changes only once setCurrentDate is called with the new
 * date.
 */
#include "Planner/PlannerDay/DayPageController.h"

#include "Arch/Store.h"
#include "Planner/PlannerDay/PlannerDayView.h"
#include "Planner/PlannerGeometry.h"
#include "Planner/PlannerLog.h"

#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWheelEvent>

DayPageController::DayPageController(Date currentDate, QWidget* parent)
    : QWidget(parent),
      m_dependencies(arch::derivedDependencies({})),
      m_calendar(arch::dependency<arch::CalendarProvider>()), m_currentDate(currentDate)
{
    setAccessibleName(tr("Day pages"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout must be in place by now, since showPageFor adds the first page to it.
    setCurrentDate(currentDate);
}

QList<Date> DayPageController::arrangedDates(Date date, const arch::CalendarValue& calendar)
{
    return {PlannerGeometry::addingDays(date, -1, calendar), date, PlannerGeometry::addingDays(date, 1, calendar)};
}

QString DayPageController::identifier(Date date, const arch::CalendarValue& calendar)
{
    const QDate day = date.toQDateTime(calendar.timeZone).date();
    return QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
}

std::optional<Date> DayPageController::dateForIdentifier(const QString& identifier, const arch::CalendarValue& calendar)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto match = pattern.match(identifier);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The pattern checks only digits, so 2025-2-30 or a month 13 gets this far and is turned away
    // here.
    if (!day.isValid())
        return std::nullopt;
    // Where a clock change skips midnight, startOfDay gives the first moment that exists on that
    // day.
    return Date::fromQDateTime(day.startOfDay(calendar.timeZone));
}

PlannerDayView* DayPageController::makePage(Date date, const arch::CalendarValue& calendar, QWidget* parent)
{
    const Date start = PlannerGeometry::startOfDay(date, calendar);
    arch::Store<PlannerDayFeature> store(PlannerDayFeature::State(start, 0, true, 60));
    return new PlannerDayView(start, store, parent);
}

void DayPageController::setCurrentDate(Date date)
{
    m_currentDate = date;
    // A debug line of its own category: quiet unless that category is turned on.
    qCDebug(lcDayPages).noquote() << "updateNSViewController called with currentDate ="
                                  << date.toQDateTime(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    showPageFor(date);
}

void DayPageController::showPageFor(Date date)
{
    const QString id = identifier(date, m_calendar);
    // The QPointer turns null if the page is destroyed elsewhere, so the same day then gets a new
    // page.
    if (m_page && id == m_pageIdentifier)
        return;
    // The round trip through the text drops the time of day: 13:30 on 5 March becomes "2025-3-5"
    // and then the start of 5 March. A year without exactly four digits gives none, and the
    // present page stays.
    const std::optional<Date> day = dateForIdentifier(id, m_calendar);
    if (!day)
        return;
    // Lasts to the end of the function, so the page and its store are created under the pager's
    // own dependencies.
    const arch::DependencyScope scope(m_dependencies);
    PlannerDayView* next = makePage(*day, m_calendar, this);
    next->setObjectName(id);
    if (m_page) {
        layout()->replaceWidget(m_page, next);
        // Deletion waits for the event loop, so a page whose own event led here can finish
        // handling it.
        m_page->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    m_page = next;
    m_pageIdentifier = id;
}

void DayPageController::turnPage(int direction)
{
    const QList<Date> dates = arrangedObjects();
    // Any direction that is not negative, zero included, goes to the day after.
    const Date next = direction < 0 ? dates[0] : dates[2];
    if (m_onDateChanged)
        m_onDateChanged(next);
    else
        setCurrentDate(next);
}

void DayPageController::wheelEvent(QWheelEvent* event)
{
    // A horizontal swipe of the touchpad turns the page.
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.x()) <= std::abs(delta.y())) {
        QWidget::wheelEvent(event);
        return;
    }
    // Small deltas add up: three of +100 reach 300 on the third, turn to the day before and drop
    // the surplus.
    m_swipe += delta.x();
    if (std::abs(m_swipe) >= 240) {
        turnPage(m_swipe > 0 ? -1 : 1);
        m_swipe = 0;
    }
    event->accept();
}
