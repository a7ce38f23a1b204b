/*
 * Paints a settings row directly, without child widgets, and emits clicked() for a left press and
 * release on it. The geometry helpers split the width into a symbol box and a text part, and
 * painting fills the text part from both ends: the indicator takes the right edge first, the title
 * or placeholder gets what remains. sizeHint() and painting must agree on fonts and padding, or
 * text gets clipped.
 */
#include "Components/Lists/ListRow.h"

#include "Components/Base/Paint.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr double kVerticalPadding = 6; // the platform's default padding
}

ListRow::ListRow(bool, const QString& color, const std::optional<QString>&, const std::optional<QString>& icon,
                 const std::optional<QPixmap>& navigatorIndicator, bool showDivider, const QString& title,
                 const std::optional<QString>& titlePlaceholder, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_icon(icon)
    , m_indicator(navigatorIndicator)
    , m_showDivider(showDivider)
    , m_title(title)
    , m_placeholder(titlePlaceholder)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height follows the font, so the layout is told as well as the row repainted.
    connect(&FontManager::shared(), &FontManager::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QColor ListRow::symbolColor() const
{
    return Theme::colorFromHex(m_color);
}

// A placeholder that is set but empty still counts as shown.
bool ListRow::showsPlaceholder() const
{
    return m_title.isEmpty() && m_placeholder.has_value();
}

QString ListRow::shownText() const
{
    return showsPlaceholder() ? *m_placeholder : m_title;
}

// Centred vertically: a row 40 high puts the box at y = 6. Without an icon the rectangle is null.
QRectF ListRow::symbolBox() const
{
    if (!m_icon)
        return QRectF();
    return QRectF(0, (height() - 28) / 2.0, 28, 28);
}

// With an icon the text starts at 44 (28 for the box, 16 of gap), leaving 156 of a 200-wide row.
QRectF ListRow::textPartRect() const
{
    const double left = m_icon ? 28 + 16 : 0;
    return QRectF(left, 0, width() - left, height());
}

// Measures with the font that painting will use: an empty title means the application font. A line
// height of 15 gives 27 with padding, so an icon raises it to 28; a line height of 20 gives 32
// either way.
QSize ListRow::sizeHint() const
{
    const QFont font = m_title.isEmpty() ? QApplication::font() : customFont(TextStyle::Body);
    const double text = Paint::lineHeight(font) + 2 * kVerticalPadding;
    return QSize(200, int(std::ceil(std::max(text, m_icon ? 28.0 : 0.0))));
}

void ListRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_icon)
        SymbolIcons::paint(p, symbolBox().adjusted(4, 4, -4, -4), *m_icon, symbolColor(), 20);
    const QRectF part = textPartRect();
    const QRectF inner = part.adjusted(0, kVerticalPadding, 0, -kVerticalPadding);
    double right = inner.right();
    if (m_indicator) {
        QPixmap tinted(m_indicator->size());
        tinted.setDevicePixelRatio(m_indicator->devicePixelRatio());
        // A new pixmap's content is undefined, so it is cleared before the indicator is drawn in.
        tinted.fill(Qt::transparent);
        {
            // SourceIn keeps the indicator's alpha and replaces its colour. The block ends this
            // painter before the pixmap is drawn into the row.
            QPainter tp(&tinted);
            tp.drawPixmap(0, 0, *m_indicator);
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(tinted.rect(), Theme::customLightGray());
        }
        // Logical size: 32 pixels at ratio 2 take up 16.
        const QSizeF size = m_indicator->deviceIndependentSize();
        p.drawPixmap(QRectF(right - size.width(), inner.center().y() - size.height() / 2, size.width(), size.height()),
                     tinted, QRectF(tinted.rect()));
        // Moves the text's right limit past the indicator plus a gap of 6.
        right -= size.width() + 6;
    }
    if (!m_title.isEmpty())
        Paint::text(p, QRectF(inner.left(), inner.top(), right - inner.left(), inner.height()), m_title,
                    customFont(TextStyle::Body), palette().color(QPalette::WindowText));
    else if (m_placeholder)
        Paint::text(p, QRectF(inner.left(), inner.top(), right - inner.left(), inner.height()), *m_placeholder,
                    QApplication::font(), Theme::withOpacity(Theme::neutral(), 0.25));
    // Uses the unpadded part, so the line lies on the row's bottom edge and starts where the text
    // does.
    if (m_showDivider) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::customBorder());
        p.drawRect(QRectF(part.left(), part.bottom() - 0.5, part.width(), 0.5));
    }
}

void ListRow::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the press is this widget's; nothing below sees it
}

// Releasing outside the row cancels the click.
void ListRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
