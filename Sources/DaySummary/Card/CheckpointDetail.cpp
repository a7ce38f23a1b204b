/*
 * Paints the marker of one timeline row: an emoji or a dot at the top and, if asked for, a rounded
 * line down to the widget's bottom edge. The line takes its length from the widget's height, so it
 * follows the row's layout.
 */
#include "DaySummary/Card/CheckpointDetail.h"

#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

CheckpointDetail::CheckpointDetail(std::optional<QString> emoji, bool showHandle, QWidget* parent)
    : QWidget(parent), m_emoji(std::move(emoji)), m_showHandle(showHandle)
{
    setFixedWidth(24);
    // Clicks on the marker go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CheckpointDetail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double lineTop = 0;
    if (m_emoji) {
        QFont font = customFont(TextStyle::Body, QFont::Medium);
        // The text font stays first, and the emoji family supplies the glyphs it lacks.
        font.setFamilies({font.family(), FontManager::emojiFamily()});
        painter.setFont(font);
        const double height = QFontMetricsF(font).height();
        painter.setPen(Theme::neutral());
        painter.drawText(QRectF(0, 0, width(), height), Qt::AlignHCenter | Qt::AlignTop, *m_emoji);
        lineTop = height + 12;
    } else {
        // The dot, with the line overlapping it from its centre.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::customBorder());
        painter.drawEllipse(QRectF(width() / 2.0 - 6, 4, 12, 12));
        lineTop = 4;
    }
    // A row no taller than the line's start gets no line: with an emoji 20 high the line would
    // begin at 32.
    if (!m_showHandle || lineTop >= height())
        return;
    QPainterPath line;
    line.addRoundedRect(QRectF(width() / 2.0 - 2, lineTop, 4, height() - lineTop), 2, 2);
    painter.fillPath(line, Theme::customBorder());
}
