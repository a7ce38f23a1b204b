/*
 * Paints a choice row: icon, title, subtitle and check mark on one line, with an optional wrapped
 * description below. Sizing, the rectangle queries and painting repeat the same insets, 12 at the
 * sides and 8 above and below, so they have to change together. setSelected runs m_check between 0
 * and 1, and paintLabel uses that value both to scale the mark and to take room from the texts.
 */
#include "Components/Buttons/PickerButton.h"

#include "Components/Base/Paint.h"
#include "Components/Base/RoundedBackground.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

// m_check starts at its resting value, so a row made selected shows the whole mark at once; only
// setSelected animates it. An empty `action` is allowed and leaves the click unconnected.
PickerButton::PickerButton(VelButtonStyle buttonStyle, const std::optional<QPixmap>& icon, const QColor& iconColor,
                           const QString& title, const std::optional<QString>& subtitle,
                           const std::optional<QString>& description, bool isSelected, std::function<void()> action,
                           QWidget* parent)
    : ResizableButton(parent)
    , m_style(buttonStyle)
    , m_icon(icon)
    , m_iconColor(iconColor)
    , m_subtitle(subtitle)
    , m_description(description)
    , m_selected(isSelected)
    , m_check(isSelected ? 1.0 : 0.0)
    , m_animation(new QVariantAnimation(this))
{
    setLiteralButtonText(this, title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_check = v.toDouble();
        update();
    });
    connect(this, &ResizableButton::hoverChanged, this, qOverload<>(&QWidget::update));
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void PickerButton::setSelected(bool selected)
{
    // Without this return, an owner repeating the same state would restart the animation.
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // A change of mind midway goes on from the mark's present size. isSelected already gives the
    // new state while checkProgress is still on its way.
    m_animation->setStartValue(m_check);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

void PickerButton::keyPressEvent(QKeyEvent* event)
{
    // A list's row is chosen with Return as with Space.
    if (!clickOnReturn(event))
        ResizableButton::keyPressEvent(event);
}

// The nearest marked ancestor decides. The search ends at the window, whose own mark still counts;
// with no mark found the surface is taken as dark. A lightness of exactly 0.5 is dark as well.
bool onDarkSurface(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(kSchemeSurfaceProperty).toBool())
            return w->palette().color(QPalette::Window).lightnessF() <= 0.5;
    return true;
}

QColor PickerButton::titleColor() const
{
    const bool dark = onDarkSurface(this);
    switch (m_style) {
    case VelButtonStyle::primary: return dark ? QColor(Qt::white) : QColor(Qt::black);
    case VelButtonStyle::secondary: return Theme::readableOn(Theme::customGray(), dark);
    // Leaves the switch for the red below, so that every path returns a colour.
    case VelButtonStyle::destructive: break;
    }
    return Theme::readableOn(Theme::customRed(), dark);
}

QColor PickerButton::effectiveIconColor() const
{
    return m_style == VelButtonStyle::destructive ? Theme::readableOn(Theme::customRed(), onDarkSurface(this))
                                                  : m_iconColor;
}

// Counts the description as a single line; heightForWidth gives the wrapped height. A row 18 high
// needs 18 + 16 = 34, and a description line of 14 makes it 34 + 8 + 14 = 56.
QSize PickerButton::sizeHint() const
{
    const QFont title = customFont(TextStyle::Body, QFont::Medium);
    double h = std::max(Paint::lineHeight(title), Paint::symbolSize(title));
    if (m_description)
        h += 8 + Paint::lineHeight(customFont(TextStyle::Subheadline));
    double w = 24 + Paint::textWidth(title, text());
    // The icon's 12 and the gap of 8 after it.
    if (m_icon)
        w += 20;
    if (m_subtitle)
        w += Paint::textWidth(customFont(TextStyle::Body), *m_subtitle) + 8;
    // Goes by the final state, not m_check, so the hint does not vary from frame to frame of the
    // animation.
    if (m_selected)
        w += Paint::symbolSize(title);
    return QSize(int(std::ceil(w)), int(std::ceil(h + 16)));
}

// Measures at the width left between the side insets, and at no less than 1 so that a very narrow
// row still gives a valid rectangle. The 10000 is only headroom for wrapping.
double PickerButton::descriptionHeight(double width) const
{
    if (!m_description)
        return 0;
    // The description may wrap; title and subtitle stay on one line.
    return QFontMetricsF(customFont(TextStyle::Subheadline))
        .boundingRect(QRectF(0, 0, std::max(1.0, width - 24), 10000), Qt::TextWordWrap, *m_description)
        .height();
}

int PickerButton::heightForWidth(int width) const
{
    const QFont title = customFont(TextStyle::Body, QFont::Medium);
    const double rowH = std::max(Paint::lineHeight(title), Paint::symbolSize(title));
    // A row 18 high with a description wrapped to 28 gives 18 + 16 + 8 + 28 = 70.
    return int(std::ceil(rowH + 16 + (m_description ? 8 + descriptionHeight(width) : 0)));
}

QSize PickerButton::minimumSizeHint() const
{
    // The width may fall below what the texts need, as they are elided; the height may not.
    return QSize(60, sizeHint().height());
}

QRectF PickerButton::iconRect() const
{
    const QFont title = customFont(TextStyle::Body, QFont::Medium);
    const double rowH = std::max(Paint::lineHeight(title), Paint::symbolSize(title));
    // Centred on the title row: with rowH 18 the icon's top is 8 + 3 = 11. Without an icon the
    // result has no size.
    return m_icon ? QRectF(12, 8 + (rowH - 12) / 2, 12, 12) : QRectF(12, 8, 0, 0);
}

// Gives the area of the title's text, not all the room it could use, and must follow the steps in
// paintLabel. At width 200, with no icon, a full mark of 15 and a subtitle of 40, the right end is
// 188 - 15 - 48 = 125, so the title has at most 113.
QRectF PickerButton::titleRect() const
{
    const QFont title = customFont(TextStyle::Body, QFont::Medium);
    const double rowH = std::max(Paint::lineHeight(title), Paint::symbolSize(title));
    const double left = m_icon ? 12 + 12 + 8 : 12;
    double right = width() - 12;
    if (m_check > 0)
        right -= Paint::symbolSize(title) * m_check;
    if (m_subtitle)
        right -= Paint::textWidth(customFont(TextStyle::Body), *m_subtitle) + 8;
    return QRectF(left, 8, std::max(0.0, std::min(Paint::textWidth(title, text()), right - left)), rowH);
}

void PickerButton::paintLabel(QPainter& painter, const QRectF& rect)
{
    // The values are given by position and follow the field order of RoundedBackground.
    RoundedBackground{isHovering() ? Theme::overlayHover() : QColor(Qt::transparent), Theme::customBorder(), 0.5, 8,
                      false, false}
        .paint(painter, rect);
    const QFont title = customFont(TextStyle::Body, QFont::Medium);
    const QFont body = customFont(TextStyle::Body);
    const double rowH = std::max(Paint::lineHeight(title), Paint::symbolSize(title));
    const QRectF row(12, 8, rect.width() - 24, rowH);

    if (m_icon) {
        // The icon is tinted like a template image.
        QPixmap tinted(m_icon->size());
        tinted.setDevicePixelRatio(m_icon->devicePixelRatio());
        tinted.fill(Qt::transparent);
        {
            // The inner scope ends painting on `tinted` before it is drawn from below.
            QPainter p(&tinted);
            p.drawPixmap(0, 0, *m_icon);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            // This rectangle is in pixels; at ratio 2 it reaches past the logical size, so the
            // whole icon is coloured.
            p.fillRect(tinted.rect(), effectiveIconColor());
        }
        const QRectF target = iconRect();
        // Keeps the proportions: an icon of 24 by 12 becomes 12 by 6, centred in the square.
        const QSizeF fitted = QSizeF(m_icon->deviceIndependentSize()).scaled(target.size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRectF(target.center().x() - fitted.width() / 2, target.center().y() - fitted.height() / 2,
                                  fitted.width(), fitted.height()),
                           tinted, QRectF(tinted.rect()));
    }
    double right = row.right();
    if (m_check > 0) {
        const double size = Paint::symbolSize(title);
        const QRectF mark(right - size, row.center().y() - size / 2, size, size);
        painter.save();
        // Multiplied, not set, so the mark also keeps the dimming of a pressed or disabled button.
        painter.setOpacity(painter.opacity() * m_check);
        painter.translate(mark.center());
        // The floor keeps the scale away from zero, where the transform could not be inverted.
        painter.scale(std::max(0.00001, m_check), std::max(0.00001, m_check));
        painter.translate(-mark.center());
        Paint::symbol(painter, mark, QStringLiteral("checkmark.circle.fill"), title, Theme::customAccent());
        painter.restore();
        // Room is taken as the mark grows: at half way a mark of 15 takes 7.5, so the texts slide
        // instead of jumping.
        right -= size * m_check;
    }
    if (m_subtitle) {
        const double w = Paint::textWidth(body, *m_subtitle);
        // The subtitle is placed before the title and takes its full width first. One too wide
        // starts at the row's left edge and is elided, leaving the title no room.
        const double left = std::max(row.left(), right - 8 - w);
        Paint::text(painter, QRectF(left, row.top(), right - 8 - left, rowH), *m_subtitle, body, Theme::customGray(),
                    Qt::AlignRight | Qt::AlignVCenter);
        right = left;
    }
    const double titleLeft = m_icon ? row.left() + 20 : row.left();
    Paint::text(painter, QRectF(titleLeft, row.top(), std::max(0.0, right - titleLeft), rowH), text(), title,
                titleColor());
    if (m_description) {
        painter.setFont(customFont(TextStyle::Subheadline));
        painter.setPen(Theme::customGray());
        // descriptionHeight takes off the same 24 as `row`, so the text wraps here just as it was
        // measured.
        painter.drawText(QRectF(row.left(), row.bottom() + 8, row.width(), descriptionHeight(rect.width())),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, *m_description);
    }
}
