/*
 * Shows a tooltip in a floating window of fixed width that grows only in height. The constructor
 * stores the texts, sizes the panel once from sizeHint and, on X11, cuts the window to that size;
 * paintEvent then draws the background, the edge and the texts. The row height and paddings are
 * worked out separately in descriptionRect, sizeHint and paintEvent, which must agree or the
 * description would be misplaced or cut off.
 */
#include "Components/Buttons/TooltipPanel.h"

#include "Components/Base/Paint.h"
#include "Components/Base/RoundedBackground.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace {
// The width of the text column alone: with 12 of padding on both sides the panel is 184 wide.
constexpr double kWidth = 160;
constexpr double kPadding = 12;

// Read from the application at each call, so a changed application font is picked up.
QFont titleFont()
{
    QFont f = QApplication::font();
    f.setWeight(QFont::Medium);
    return f;
}
} // namespace

// The panel has no parent widget, so it is not deleted through Qt's parent ownership.
TooltipPanel::TooltipPanel(const QString& text, const std::optional<QString>& description,
                           const std::optional<QKeySequence>& shortcut)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_text(text)
    , m_description(description)
    , m_shortcut(shortcut)
{
    // With the window flags, this lets the panel appear without taking the focus from where the
    // user is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Must come before the mask, which is cut from size().
    resize(sizeHint());
    // Without a compositor an X11 window has no transparency: its corners
    // would be black squares. The mask cuts them so the panel stays rounded.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        setMask(roundedMask(size()));
}

QRegion TooltipPanel::roundedMask(const QSize& size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(), QSizeF(size)), 10, 10);
    // A region holds whole pixels only, so the curve is flattened and its points rounded. The
    // radius of 10 matches the painted background.
    return QRegion(path.toFillPolygon().toPolygon());
}

QString TooltipPanel::shortcutText() const
{
    return m_shortcut ? m_shortcut->toString(QKeySequence::NativeText) : QString();
}

// With a title row 18 high the top is 12 + 18 + 8 = 38. The rectangle is used for measuring in
// sizeHint and for drawing in paintEvent.
QRectF TooltipPanel::descriptionRect() const
{
    if (!m_description)
        return QRectF();
    const QFont font = customFont(TextStyle::Caption);
    const QRectF bound = QFontMetricsF(font).boundingRect(QRectF(0, 0, kWidth, 10000),
                                                          Qt::TextWordWrap | Qt::AlignLeft, *m_description);
    const double top = kPadding + std::max(QFontMetricsF(titleFont()).height(),
                                           QFontMetricsF(customFont(TextStyle::Callout, QFont::Medium)).height())
        + 8;
    return QRectF(kPadding, top, kWidth, bound.height());
}

QSize TooltipPanel::sizeHint() const
{
    // The shortcut's font counts even when there is no shortcut, so the row is equally high in
    // both cases.
    double height = kPadding * 2
        + std::max(QFontMetricsF(titleFont()).height(),
                   QFontMetricsF(customFont(TextStyle::Callout, QFont::Medium)).height());
    if (m_description)
        height += 8 + descriptionRect().height();
    // A row of 18 and a description of 28 give 24 + 18 + 8 + 28 = 78, which leaves 12 below the
    // text.
    return QSize(int(kWidth + 2 * kPadding), int(std::ceil(height)));
}

void TooltipPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedBackground{Theme::overlayBackground(), Theme::customBorder(), 0.5, 10, false, false}.paint(painter,
                                                                                                      QRectF(rect()));
    // A light 1-point edge that reads on any background, and keeps the
    // rounded outline when the corners are cut by the mask.
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a point of inset puts the stroke wholly inside the panel, and the radius shrinks by the
    // same half to follow the corner.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    const QFont title = titleFont();
    const QFont keys = customFont(TextStyle::Callout, QFont::Medium);
    const double rowH = std::max(QFontMetricsF(title).height(), QFontMetricsF(keys).height());
    const QRectF row(kPadding, kPadding, kWidth, rowH);
    double right = row.right();
    if (m_shortcut) {
        const QString keyText = shortcutText();
        const double w = Paint::textWidth(keys, keyText);
        // The shortcut gets its full width first and the title is elided in the rest: keys 30 wide
        // leave 160 - 30 - 6 = 124.
        Paint::text(painter, QRectF(right - w, row.top(), w, rowH), keyText, keys, Theme::readableOn(Theme::customLightGray(), true),
                    Qt::AlignRight | Qt::AlignVCenter);
        right -= w + 6;
    }
    Paint::text(painter, QRectF(row.left(), row.top(), right - row.left(), rowH), m_text, title, Qt::white);
    if (m_description) {
        painter.setFont(customFont(TextStyle::Caption));
        painter.setPen(Theme::readableOn(Theme::customLightGray(), true));
        // Font and wrapping must match those in descriptionRect, or the lines would break
        // differently from the measured height.
        painter.drawText(descriptionRect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, *m_description);
    }
}
