/*
 * Lays out and paints a symbol, a text and a second symbol in one row, skipping the empty ones.
 * sizeHint and paintEvent walk the same parts with the same icon size and gap, so a change to one
 * has to be made in the other or the last part is cut off. Symbols come from the shared pixmap
 * cache, while the text is drawn afresh on each paint.
 */
#include "Tasks/TaskChip.h"

#include "Components/Base/AccessibleRole.h"
#include "Style/Icons/SymbolIcons.h"
#include "Tasks/RowPaintCache.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringBuilder>

#include <cmath>

namespace {
constexpr double kGap = 4;
}

TaskChip::TaskChip(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TaskChip::set(const QString& leadingIcon, const QString& text, const QString& trailingIcon, const QColor& color)
{
    m_leading = leadingIcon;
    m_text = text;
    m_trailing = trailingIcon;
    m_color = color;
    // This replaces any earlier accessible name with the text, so a caller showing a symbol alone
    // has to name the chip after calling set.
    AccessibleRole::setName(this, text);
    updateGeometry();
    update();
}

double TaskChip::iconSize() const
{
    // A font sized in pixels reports a point size of -1; 11 is used then.
    return SymbolIcons::sizeForText(font().pointSizeF() > 0 ? font().pointSizeF() : 11);
}

QSize TaskChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double width = 0;
    int parts = 0;
    for (const QString* icon : {&m_leading, &m_trailing})
        if (!icon->isEmpty()) {
            width += iconSize();
            ++parts;
        }
    if (!m_text.isEmpty()) {
        width += metrics.horizontalAdvance(m_text);
        ++parts;
    }
    // Gaps lie between parts: a 12-wide symbol and a 40-wide text give 12 + 40 + 4 = 56. With no
    // parts the max keeps the width at 0 instead of -4.
    width += kGap * std::max(0, parts - 1);
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(metrics.height(), iconSize()))));
}

void TaskChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double size = iconSize();
    double x = 0;
    auto icon = [&](const QString& name) {
        if (name.isEmpty())
            return;
        const QString look = u"symbol/" % name % u'/' % QString::number(m_color.rgba(), 16) % u'/' % QString::number(qRound64(size * 1e6));
        RowPaintCache::paint(p, QPointF(x, (height() - size) / 2), QSize(int(std::ceil(size)), int(std::ceil(size))), look,
                             [&](QPainter& painter) {
                                 painter.setRenderHint(QPainter::Antialiasing);
                                 // Drawing starts at (0, 0) because the place in the chip is
                                 // passed separately as the origin, which lets chips with
                                 // different text share a symbol.
                                 SymbolIcons::paint(painter, QRectF(0, 0, size, size), name, m_color, size);
                             });
        x += size + kGap;
    };
    icon(m_leading);
    if (!m_text.isEmpty()) {
        const QFontMetricsF metrics(font());
        p.setPen(m_color);
        p.setFont(font());
        const double w = metrics.horizontalAdvance(m_text);
        // The extra unit of width keeps rounding from clipping the last glyph; x moves on by the
        // measured width alone.
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        x += w + kGap;
    }
    icon(m_trailing);
}
