/*
 * Lays out, paints and selects the timed events and tasks of one day column, next to the hit test
 * and the pixel copy that other renderings can use. A layout reads the shared events, calendars
 * and tasks, filters and sorts them through itemsOfDay, and stores the items with their rectangles
 * and the events' colours. Painting and hit testing work from that stored result, so a change in
 * the shared arrays shows only after the next layout. A click ends in the shared selection keys
 * and changes nothing in the blocks themselves.
 */
#include "Planner/PlannerDayEvents/DayColumnBlocks.h"

#include "Planner/PlannerGeometry.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// With a device scale of 2 and an offset of (10, 4), the world transform becomes a scale of 0.5,
// which leaves one unit per pixel. Drawing at (30, 20) less the offset, so at (20, 16), then lands
// on device pixel (30, 20).
void blitToDevice(QPainter& painter, QPointF at, const QImage& image, const QRectF& source)
{
    painter.save();
    painter.resetTransform();
    // What is left is the device's own scale and offset; undoing the scale leaves an offset only.
    const QTransform base = painter.deviceTransform();
    painter.setWorldTransform(QTransform::fromScale(1 / base.m11(), 1 / base.m22()));
    painter.drawImage(at - QPointF(base.dx(), base.dy()), image, source);
    painter.restore();
}

// Hidden items are skipped because their rectangle is that of a marker which may stand for several
// of them; covers is the call an implementation can widen to include markers.
std::optional<DayColumnBlocks::Item> DayColumnBlocks::itemAt(QPointF point) const
{
    const QList<Item> all = items();
    // The last painted lies on top.
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (!it->hidden && it->rect.contains(point))
            return *it;
    return std::nullopt;
}

QList<DayColumnBlocks::Item> PlainDayBlocks::itemsOfDay(Date day, const arch::IdentifiedArray<Event>& events,
                                                        const arch::IdentifiedArray<UserCalendar>& calendars,
                                                        const arch::IdentifiedArray<TaskDo>& tasks,
                                                        const arch::CalendarValue& calendar)
{
    const Date dayStart = PlannerGeometry::startOfDay(day, calendar);
    const Date dayEnd = PlannerGeometry::timeOnDay(day, PlannerGeometry::kMinutesPerDay, calendar);
    QList<Item> out;
    for (const Event& event : events) {
        if (event.isAllDay || event.endDate < dayStart || event.startDate >= dayEnd)
            continue;
        // An event from the day before that ends exactly at midnight does not reach into this day.
        // One that both starts and ends at midnight passes this test and stays.
        if (event.endDate == dayStart && event.startDate < dayStart)
            continue;
        // A calendar the list does not know yet is shown.
        const UserCalendar* listed = calendars.byId(event.calendarID);
        if (listed && !listed->isVisible)
            continue;
        out.append({Kind::event, event.id, event.title, event.startDate, event.endDate, {}});
    }
    for (const TaskDo& task : tasks) {
        if (task.done || task.deletionDate || !task.startDate || !task.startDateIncludesTime)
            continue;
        if (!PlannerGeometry::sameDay(*task.startDate, day, calendar))
            continue;
        // A task without an end, or with one not after its start, is given an hour: 14:00 runs to
        // 15:00.
        Date end = task.endDate && *task.endDate > *task.startDate ? *task.endDate : task.startDate->addingTimeInterval(3600);
        out.append({Kind::task, task.id, task.title, *task.startDate, end, {}});
    }
    // Of items with one start the longer comes first, so the lane search in layout gives it the
    // lane further left.
    std::stable_sort(out.begin(), out.end(), [](const Item& a, const Item& b) {
        return a.start < b.start || (a.start == b.start && a.end > b.end);
    });
    return out;
}

void PlainDayBlocks::layout(const Layout& layout)
{
    const auto events = SharedKey::allEvents().value();
    m_items = itemsOfDay(layout.day, events, SharedKey::allCalendars().value(), SharedKey::allTasks().value(),
                         layout.calendar);
    m_colors.clear();
    for (const Item& item : m_items)
        if (item.kind == Kind::event)
            if (const Event* event = events.byId(item.id))
                m_colors.insert(item.id, Theme::colorFromHex(event->color));

    const Date dayStart = PlannerGeometry::startOfDay(layout.day, layout.calendar);
    // Minutes since the day's start, held to the day: an event that began yesterday starts at 0
    // and one that ends tomorrow stops at kMinutesPerDay.
    auto minutes = [&](Date d) {
        return std::clamp(d.timeIntervalSince(dayStart) / 60.0, 0.0, double(PlannerGeometry::kMinutesPerDay));
    };
    // Groups of items that overlap one another share the width in lanes.
    qsizetype groupStart = 0;
    double groupEnd = -1;
    QList<double> laneEnds;
    QList<int> lanes(m_items.size(), 0);
    // Gives the finished group its rectangles, which must wait until the number of lanes is known.
    // In a column 204 wide, two lanes are 100 each: the blocks start at 2 and 102 and are 98 wide.
    auto closeGroup = [&](qsizetype end) {
        const int count = std::max<qsizetype>(1, laneEnds.size());
        const double laneWidth = (layout.width - 4) / count;
        for (qsizetype i = groupStart; i < end; ++i) {
            const double top = PlannerGeometry::minuteY(minutes(m_items[i].start), layout.hourHeight, layout.labelHeight);
            const double bottom =
                PlannerGeometry::minuteY(std::max(minutes(m_items[i].end), minutes(m_items[i].start) + 15),
                                         layout.hourHeight, layout.labelHeight);
            m_items[i].rect = QRectF(2 + lanes[i] * laneWidth, top, laneWidth - 2, bottom - top - 1);
        }
        laneEnds.clear();
    };
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const double start = minutes(m_items[i].start);
        // An item holds its lane for at least 15 minutes, the same least length its rectangle
        // gets, so short blocks drawn taller than their time do not cover the next one.
        const double end = std::max(minutes(m_items[i].end), start + 15);
        if (start >= groupEnd && i > 0) {
            closeGroup(i);
            groupStart = i;
        }
        // The first lane whose last item has ended by this start is used again; a new lane is
        // opened when there is none.
        int lane = 0;
        while (lane < laneEnds.size() && laneEnds[lane] > start)
            ++lane;
        if (lane == laneEnds.size())
            laneEnds.append(end);
        else
            laneEnds[lane] = end;
        lanes[i] = lane;
        groupEnd = std::max(groupEnd, end);
    }
    closeGroup(m_items.size());
}

void PlainDayBlocks::paint(QPainter& painter, const QRectF& exposed) const
{
    const QFont font = customFont(TextStyle::Caption, QFont::Medium);
    painter.setFont(font);
    for (const Item& item : m_items) {
        if (!item.rect.intersects(exposed))
            continue;
        // An event that had no entry in the shared list at layout has no stored colour and falls
        // back to the accent.
        const QColor base = item.kind == Kind::task ? Theme::customAccent() : m_colors.value(item.id, Theme::customAccent());
        QPainterPath path;
        path.addRoundedRect(item.rect, 4, 4);
        painter.fillPath(path, Theme::withOpacity(base, item.kind == Kind::task ? 0.18 : 0.3));
        painter.fillRect(QRectF(item.rect.left(), item.rect.top() + 1, 3, std::max(0.0, item.rect.height() - 2)), base);
        painter.setPen(Theme::isDark() ? Qt::white : Qt::black);
        const QRectF text = item.rect.adjusted(7, 2, -4, -2);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(item.title, Qt::ElideRight, int(text.width())));
    }
}

bool PlainDayBlocks::activate(const Item& item)
{
    // The other kind's selection is emptied first, so this click leaves exactly one item selected
    // across both keys.
    if (item.kind == Kind::event) {
        SharedKey::selectedTasks().set({});
        SharedKey::selectedEvents().set({item.id});
    } else {
        SharedKey::selectedEvents().set({});
        SharedKey::selectedTasks().set({item.id});
    }
    return true;
}
