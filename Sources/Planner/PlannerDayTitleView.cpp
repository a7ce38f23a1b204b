/*
 * Draws a day's heading from a stored date, with the calendar and clock taken from the dependency
 * store at construction. Both texts are worked out afresh from the date at each call, so size
 * hint, accessible name and painting agree without a cached string. A new date or a font change
 * has to ask for a repaint, and whether the day is today is decided during painting.
 */
#include "Planner/PlannerDayTitleView.h"

#include "Planner/PlannerGeometry.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QPainter>

PlannerDayTitleView::PlannerDayTitleView(Date day, QWidget* parent)
    : QWidget(parent), m_day(day), m_calendar(arch::dependency<arch::CalendarProvider>()),
      m_now(arch::dependency<arch::DateProvider>())
{
    setAccessibleName(text());
    connect(&FontManager::shared(), &FontManager::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void PlannerDayTitleView::setDay(Date day)
{
    m_day = day;
    setAccessibleName(text());
    update();
}

QString PlannerDayTitleView::weekdayText() const
{
    // The weekday is named in the calendar's locale and read in its time zone, as the day number
    // is, so the two can't fall on different days.
    return m_calendar.locale.toString(m_day.toQDateTime(m_calendar.timeZone), QStringLiteral("ddd"));
}

QString PlannerDayTitleView::dayNumberText() const
{
    return m_day.toQDateTime(m_calendar.timeZone).toString(QStringLiteral("dd"));
}

bool PlannerDayTitleView::isToday() const { return PlannerGeometry::sameDay(m_day, m_now(), m_calendar); }

QSize PlannerDayTitleView::sizeHint() const
{
    // The closing 2 points are the extra gap that painting adds for today, reserved on other days
    // too, so the hint doesn't depend on the clock.
    const QFontMetricsF metrics(customFont(TextStyle::Subheadline, QFont::Medium));
    const double number = metrics.horizontalAdvance(dayNumberText()) + 8;
    return QSize(int(metrics.horizontalAdvance(weekdayText()) + 2 + number + 2), int(std::ceil(metrics.height() + 8)));
}

void PlannerDayTitleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = customFont(TextStyle::Subheadline, QFont::Medium);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const bool today = isToday();
    const QString weekday = weekdayText();
    const QString number = dayNumberText();
    const double weekdayWidth = metrics.horizontalAdvance(weekday);
    const double numberWidth = metrics.horizontalAdvance(number) + 8; // 4 points around it
    const double lead = today ? 2 : 0;
    const double total = weekdayWidth + 2 + lead + numberWidth;
    // With a width of 100, a weekday of 28 and a padded number of 24, today's total is 56, so the
    // weekday starts at 22 and the number at 54.
    double x = (width() - total) / 2;
    const double h = metrics.height() + 8;
    const double top = (height() - h) / 2;
    painter.setPen(today ? Theme::neutral() : Theme::customGray());
    painter.drawText(QRectF(x, top, weekdayWidth + 1, h), Qt::AlignLeft | Qt::AlignVCenter, weekday);
    x += weekdayWidth + 2 + lead;
    const QRectF numberRect(x, top, numberWidth, h);
    if (today) {
        // The longer side gives the diameter, which keeps the disc round; it may reach past the
        // number's rectangle on the shorter side.
        const double d = std::max(numberRect.width(), numberRect.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::customRed());
        painter.drawEllipse(QRectF(numberRect.center().x() - d / 2, numberRect.center().y() - d / 2, d, d));
    }
    painter.setPen(today ? QColor(Qt::white) : Theme::customGray());
    painter.drawText(numberRect, Qt::AlignCenter, number);
}
