/*
 * Paints one day's piece of an all-day event and sends a tap to the event store on a click or key
 * press. Shape and title follow from comparing the state's date with the event's first and last
 * day, so neighbouring pieces can look like one band without knowing of each other. A change of
 * the stored state repaints the piece; hovering and the title setting live in the view and ask for
 * their own repaint.
 */
#include "Planner/AllDayEvents/AllDayEventView.h"

#include "Planner/Event/EventUtils.h"
#include "Planner/PlannerGeometry.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Goes with the tap by mouse and by key, so both animate alike.
const arch::Animation kChipSpring = arch::Animation::spring(150);

// Gives the status of the first attendee marked as the user, or nothing when there is none;
// nothing equals neither of the statuses tested below.
std::optional<ResponseStatus> ownResponse(const Event& event)
{
    for (const Participant& p : event.attendees)
        if (p.isSelf)
            return p.status;
    return std::nullopt;
}
} // namespace

AllDayEventView::AllDayEventView(EventFeature::State state, QWidget* parent)
    : QWidget(parent), m_store(std::move(state)), m_calendar(arch::dependency<arch::CalendarProvider>())
{
    setFixedHeight(18);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_store->event.title.isEmpty() ? tr("New Event") : m_store->event.title);
    setAccessibleDescription(tr("All-day event"));
    m_store.observe(this, [](const EventFeature::State& s) { return s; }, [this](const EventFeature::State&) { update(); });
}

bool AllDayEventView::isStartDay() const
{
    return PlannerGeometry::sameDay(m_store->date, m_store->event.startDate, m_calendar);
}

void AllDayEventView::setTitledOnEveryDay(bool titled)
{
    if (m_titledOnEveryDay == titled)
        return;
    m_titledOnEveryDay = titled;
    update();
}

bool AllDayEventView::showsTitle() const
{
    return isStartDay() || m_titledOnEveryDay;
}

bool AllDayEventView::isEndDay() const
{
    // The end is exclusive: the last day shown is the one before it.
    const Event& e = m_store->event;
    // An event from 3 May 00:00 to 5 May 00:00 gives 4 May 23:59:59.999, so its end day is 4 May.
    // One without length, or with its end before its start, ends on its start day.
    const Date last = e.endDate > e.startDate ? e.endDate.addingTimeInterval(-0.001) : e.startDate;
    return PlannerGeometry::sameDay(m_store->date, last, m_calendar);
}

bool AllDayEventView::isPendingInvitation() const
{
    const Event& e = m_store->event;
    if (ownResponse(e) != ResponseStatus::needsAction)
        return false;
    // An event the user created or organizes is no invitation, even while the user's own answer is
    // open.
    return !(e.creator && e.creator->isSelf) && !(e.organizer && e.organizer->isSelf);
}

bool AllDayEventView::isDeclined() const { return ownResponse(m_store->event) == ResponseStatus::declined; }

void AllDayEventView::paintEvent(QPaintEvent*)
{
    const EventFeature::State& s = m_store.state();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(s.isDragging ? 0.5 : 1.0);
    const bool start = isStartDay();
    const bool end = isEndDay();
    const bool selected = s.selectedEvents->contains(s.id);
    const QColor base = Theme::colorFromHex(s.color);
    // The last day leaves 4 points free at the right: a view 80 wide gets a band up to 76. On
    // other days the band runs to the edge.
    const QRectF band(0, 0, width() - (end ? 4 : 0), height());
    const double lead = start ? 4 : 0;
    const double trail = end ? 4 : 0;
    QPainterPath shape;
    // Each corner is a curve with the band's corner as its control point; a lead or trail of 0
    // collapses it to a square corner.
    shape.moveTo(band.left() + lead, band.top());
    shape.lineTo(band.right() - trail, band.top());
    shape.quadTo(band.topRight(), QPointF(band.right(), band.top() + trail));
    shape.lineTo(band.right(), band.bottom() - trail);
    shape.quadTo(band.bottomRight(), QPointF(band.right() - trail, band.bottom()));
    shape.lineTo(band.left() + lead, band.bottom());
    shape.quadTo(band.bottomLeft(), QPointF(band.left(), band.bottom() - lead));
    shape.lineTo(band.left(), band.top() + lead);
    shape.quadTo(band.topLeft(), QPointF(band.left() + lead, band.top()));
    // Selection wins over an open or declined invitation, and those win over the event's colour;
    // only the last case reacts to hovering.
    const QColor fill = selected ? base
                        : isPendingInvitation() || isDeclined() ? Theme::withOpacity(Theme::customBorder(), 0.2)
                                                                : Theme::withOpacity(base, m_hovering ? 0.4 : 0.2);
    painter.fillPath(shape, fill);
    if (!showsTitle())
        return;
    // Keeps the bar within the rounded left corners.
    painter.setClipPath(shape);
    if (start)
        painter.fillRect(QRectF(band.left(), band.top(), 4, band.height()), base);
    // Read against the chip's fill as it shows over the strip: the event colour on its own 20 % tint
    // is faint in the dark scheme.
    const QColor text = selected ? QColor(Qt::white)
                                 : EventUtils::readableOn(Theme::colorFromHex(Theme::isDark() ? s.darkModeTextColor
                                                                                              : s.lightModeTextColor),
                                                          EventUtils::over(fill, Theme::customBackground()));
    const bool untitled = s.event.title.isEmpty();
    painter.setFont(customFont(TextStyle::Subheadline, QFont::Medium));
    painter.setPen(untitled ? Theme::withOpacity(text, 0.5) : text);
    // The text starts 12 points in, even on days without the bar. A band of 76 leaves 76 - 12 - 4
    // = 60 points before the title is elided.
    const QRectF area = band.adjusted(4 + 8, 0, -4, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(untitled ? tr("New Event") : s.event.title, Qt::ElideRight,
                                                      int(area.width())));
}

void AllDayEventView::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the chip sends no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_store.send(EventFeature::EventTapped{}, kChipSpring);
    QWidget::mouseReleaseEvent(event);
}

void AllDayEventView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        m_store.send(EventFeature::EventTapped{}, kChipSpring);
        // Returning without the base call keeps the key from going on to the parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

void AllDayEventView::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void AllDayEventView::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}
