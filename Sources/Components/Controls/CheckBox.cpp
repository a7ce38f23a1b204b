/*
 * Paints a QCheckBox by hand in the theme's colours and leaves toggling, keys and signals to Qt.
 * Fill and edge are worked out from the checked and hover state at each paint, so no colour is
 * stored and a repaint is enough to pick up a change. The size hint and the painting use the same
 * box size and label gap and must change together.
 */
#include "Components/Controls/CheckBox.h"

#include "Style/Theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kLabelGap = 6;
}

CheckBox::CheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    // Has Qt repaint on enter and leave: boxEdge() reads underMouse() only when asked, so without
    // a repaint the edge could keep its old opacity.
    setAttribute(Qt::WA_Hover);
}

QColor CheckBox::boxFill() const
{
    if (isChecked())
        return Theme::customAccent();
    return Theme::customSecondaryBackground();
}

QColor CheckBox::boxEdge() const
{
    if (isChecked())
        return Theme::customAccent();
    return Theme::withOpacity(Theme::customGray(), underMouse() ? 1.0 : 0.8);
}

QSize CheckBox::sizeHint() const
{
    // Without text no gap is reserved and the width is 14 + 2 = 16. A label 40 wide gives 14 + 46
    // + 2 = 62, and paintEvent starts the label at 22, leaving it exactly 40.
    const int labelWidth = text().isEmpty() ? 0 : kLabelGap + fontMetrics().horizontalAdvance(text());
    return QSize(boxSize + labelWidth + 2, std::max(boxSize + 2, fontMetrics().height()));
}

void CheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    const QRectF box(1.5, (height() - boxSize) / 2.0, boxSize - 1, boxSize - 1);
    p.setPen(QPen(boxEdge(), 1));
    p.setBrush(boxFill());
    p.drawRoundedRect(box, 3, 3);
    if (isChecked()) {
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    // The ring shows where the keyboard moved the focus.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setPen(QPen(Theme::customAccent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 4, 4);
    }
    if (!text().isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        const QRect label(boxSize + 2 + kLabelGap, 0, width() - boxSize - 2 - kLabelGap, height());
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}
