/*
 * Draws one day cell and keeps it current. setDaySelection installs the day, watches the shared
 * range ends and refreshes the accessible name; painting then derives the band, its corner radii
 * and the colours afresh from the day, the range, the hover flag and the clock. Because those
 * answers are not cached, a change needs just an update() to show. Same-day tests go through
 * PickerCalendar, so they follow the calendar's time zone.
 */
#include "Components/DatePicker/DaySelectionView.h"

#include "Components/DatePicker/PickerCalendar.h"
#include "Components/Base/Paint.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

DaySelectionView::DaySelectionView(double frameDimension, bool isInsideOverlay, DaySelection daySelection,
                                   std::function<Date()> now, arch::CalendarValue calendar, QWidget* parent)
    : QAbstractButton(parent)
    , m_frame(frameDimension)
    , m_insideOverlay(isInsideOverlay)
    , m_now(std::move(now))
    , m_calendar(std::move(calendar))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    // Comes after m_now and m_calendar are set, since it reaches isToday, which calls m_now; an
    // empty function there would throw.
    setDaySelection(std::move(daySelection));
    connect(&FontManager::shared(), &FontManager::changed, this, qOverload<>(&QWidget::update));
}

void DaySelectionView::setDaySelection(DaySelection daySelection)
{
    m_day = std::move(daySelection);
    // Read from the pointer, because a cell that gets a new day under a resting pointer receives
    // no enter event.
    m_hovering = underMouse();
    // The range is shared: a change of either end redraws the cell by itself.
    disconnect(m_startWatch);
    // Without dropping the old watches, each rebuild would add another pair of redraws. On the
    // first call the handles are empty and disconnecting them does nothing.
    disconnect(m_endWatch);
    m_startWatch = m_day.selectedStartDate.observe(this, [this](const Date&) { update(); });
    m_endWatch = m_day.selectedEndDate.observe(this, [this](const Date&) { update(); });
    updateAccessibleName();
    update();
}

void DaySelectionView::setFrameDimension(double frameDimension)
{
    m_frame = frameDimension;
    updateGeometry();
    update();
}

void DaySelectionView::updateAccessibleName()
{
    QString name = PickerCalendar::format(m_day.date, QStringLiteral("dddd, MMMM d, yyyy"), m_calendar);
    if (isToday())
        name = tr("Today") + QStringLiteral(", ") + name;
    if (m_day.isSelected)
        name += QStringLiteral(", ") + tr("selected");
    setAccessibleName(name);
    setText(numberText());
}

bool DaySelectionView::isToday() const
{
    return PickerCalendar::isSameDay(m_day.date, m_now(), m_calendar);
}

// The day's date is its 00:00, so this is true of today as well once midnight has passed;
// numberColor therefore tests isToday first.
bool DaySelectionView::isBeforeNow() const
{
    return m_day.date < m_now();
}

bool DaySelectionView::isStartDay() const
{
    return PickerCalendar::isSameDay(m_day.date, m_day.selectedStartDate.value(), m_calendar);
}

bool DaySelectionView::isEndDay() const
{
    return PickerCalendar::isSameDay(m_day.date, m_day.selectedEndDate.value(), m_calendar);
}

// The ends may carry a time of day. With a range from the 10th at 15:00 to the 12th at 09:00,
// 00:00 of the 10th lies before the start and fails the comparison, so isStartDay brings it in;
// the 11th and 12th pass.
bool DaySelectionView::isInRange() const
{
    const Date start = m_day.selectedStartDate.value();
    const Date end = m_day.selectedEndDate.value();
    return (start <= m_day.date && m_day.date <= end) || isStartDay() || isEndDay();
}

double DaySelectionView::bandOpacity() const
{
    return isInRange() || m_hovering ? 0.25 : 0.0;
}

// Outside the range the band is a hover mark of its own, rounded by 6 on both sides. Inside it, a
// radius of 0 lets neighbouring cells join into one strip; a range of one day is start and end at
// once and is rounded on both sides.
double DaySelectionView::leadingRadius() const
{
    if (!isInRange())
        return 6;
    return isStartDay() ? 6 : 0;
}

double DaySelectionView::trailingRadius() const
{
    if (!isInRange())
        return 6;
    return isEndDay() ? 6 : 0;
}

QColor DaySelectionView::pastColor() const
{
    // The grey that reads on the dark overlay whatever the scheme, else on the scheme's surface.
    return Theme::readableOn(Theme::customGray(), m_insideOverlay || Theme::isDark());
}

// Order matters: a selected day in the past stays white over the accent mark instead of turning
// grey.
QColor DaySelectionView::numberColor() const
{
    if (isToday())
        return m_day.isSelected ? QColor(Qt::white) : Theme::neutral();
    if (m_day.isSelected)
        return Qt::white;
    if (isBeforeNow())
        return pastColor();
    return m_insideOverlay ? QColor(Qt::white) : Theme::neutral();
}

QColor DaySelectionView::abbreviationColor() const
{
    if (m_day.isSelected || isStartDay())
        return Qt::white;
    if (isBeforeNow())
        return pastColor();
    return m_insideOverlay ? QColor(Qt::white) : Theme::neutral();
}

QString DaySelectionView::numberText() const
{
    return isToday() ? QString() : QString::number(PickerCalendar::day(m_day.date, m_calendar).day());
}

QSize DaySelectionView::sizeHint() const
{
    const int side = int(std::round(m_frame));
    return QSize(side, side);
}

void DaySelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, width(), height());

    // The band, rounded only where the range starts and ends.
    if (const double opacity = bandOpacity(); opacity > 0) {
        const double lead = leadingRadius();
        const double trail = trailingRadius();
        QPainterPath band;
        // The corners are curves whose control point is the square's own corner; with a radius of
        // 0 both ends of the curve meet there and the corner is square.
        band.moveTo(square.left() + lead, square.top());
        band.lineTo(square.right() - trail, square.top());
        band.quadTo(square.topRight(), QPointF(square.right(), square.top() + trail));
        band.lineTo(square.right(), square.bottom() - trail);
        band.quadTo(square.bottomRight(), QPointF(square.right() - trail, square.bottom()));
        band.lineTo(square.left() + lead, square.bottom());
        band.quadTo(square.bottomLeft(), QPointF(square.left(), square.bottom() - lead));
        band.lineTo(square.left(), square.top() + lead);
        band.quadTo(square.topLeft(), QPointF(square.left() + lead, square.top()));
        painter.fillPath(band, Theme::withOpacity(Theme::customLightGray(), opacity));
    }
    // Drawn over the band and inset by 2, so the band still shows around the mark.
    if (m_day.isSelected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::underWhite(Theme::customAccent()));
        painter.drawRoundedRect(square.adjusted(2, 2, -2, -2), 6, 6);
    }
    // The ring shows where the keyboard moved the focus.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(Theme::customAccent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(square.adjusted(1, 1, -1, -1), 6, 6);
    }

    // The content, centred: the month's short name over the number or star.
    const QFont numberFont = customFont(TextStyle::Subheadline, QFont::Medium);
    // The system font at 9 points, whatever the app's text styles.
    CustomFonts system = CustomFonts::make(TextStyle::Other, std::nullopt, false, FontDesign::Default);
    system.factor = 9.0 / CustomFonts::baseSize(TextStyle::Other);
    const QFont abbreviationFont = system.font();
    const double numberHeight = Paint::lineHeight(numberFont);
    const double abbreviationHeight = m_day.monthAbbreviation ? Paint::lineHeight(abbreviationFont) : 0;
    // In a cell 40 high, a number of 16 and a month name of 11 start at 20 - 13.5 = 6.5, with the
    // number at 17.5; without a month name its height is 0 and the number alone is centred.
    const double top = square.center().y() - (numberHeight + abbreviationHeight) / 2;
    if (m_day.monthAbbreviation)
        Paint::text(painter, QRectF(0, top, width(), abbreviationHeight), *m_day.monthAbbreviation, abbreviationFont,
                    abbreviationColor(), Qt::AlignCenter);
    const QRectF numberRect(0, top + abbreviationHeight, width(), numberHeight);
    if (isToday()) {
        QFont starFont = numberFont;
        Paint::symbol(painter, numberRect, QStringLiteral("star.fill"), starFont, numberColor());
    } else {
        Paint::text(painter, numberRect, numberText(), numberFont, numberColor(), Qt::AlignCenter);
    }
}

void DaySelectionView::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DaySelectionView::hideEvent(QHideEvent* event)
{
    // No update() here: a hidden cell isn't painted, and showing it again paints it afresh.
    m_hovering = false;
    QAbstractButton::hideEvent(event);
}

void DaySelectionView::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}
