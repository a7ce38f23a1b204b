/*
 * Draws a wide pill-shaped push button with a centred title and an optional symbol at either end.
 * The style chosen at construction decides the fill, the text colour and the font weight. Layout
 * asks sizeHint and minimumSizeHint for the size, and paintLabel later draws into the rectangle it
 * is given. Both measure with titleFont and the same paddings, so a change to one must be made in
 * the other.
 */
#include "Components/Buttons/VelButton.h"

#include "Components/Base/Paint.h"
#include "Components/Base/RoundedBackground.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QPainter>

VelButton::VelButton(const QString& text, const std::optional<QString>& leadingIcon, VelButtonStyle style,
                     const std::optional<QString>& trailingIcon, std::function<void()> action, QWidget* parent)
    : ResizableButton(parent)
    , m_leadingIcon(leadingIcon)
    , m_style(style)
    , m_trailingIcon(trailingIcon)
{
    setLiteralButtonText(this, text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty std::function throws when called, so the click is connected only when there is an
    // action.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QFont VelButton::titleFont() const
{
    return customFont(TextStyle::Body, m_style == VelButtonStyle::primary ? QFont::Bold : QFont::Medium);
}

// The destructive style has no colour of its own here: it takes the same fill as secondary.
QColor VelButton::backgroundColor() const
{
    // Under the light scheme's white title, the accent at the lightness where white reads.
    if (m_style != VelButtonStyle::primary)
        return Theme::customSecondaryBackground();
    return Theme::isDark() ? Theme::customAccent() : Theme::underWhite(Theme::customAccent());
}

QColor VelButton::foregroundColor() const
{
    return m_style == VelButtonStyle::primary ? Theme::customBackground() : Theme::neutral();
}

QSize VelButton::sizeHint() const
{
    const QFont font = titleFont();
    const double content = std::max(Paint::lineHeight(font),
                                    (m_leadingIcon || m_trailingIcon) ? Paint::symbolSize(font) : 0.0);
    // The 32 is the 16 of side padding that paintLabel takes off at each end. An icon's space is
    // counted twice because the title is centred: room on one side only would let the title run
    // into the icon. With a title of 100 and a symbol of 16, the width is 100 + 32 + 2 * (16 + 8)
    // = 180. The same sum covers icons at both ends, hence the else.
    double width = Paint::textWidth(font, text()) + 32;
    if (m_leadingIcon)
        width += 2 * (Paint::symbolSize(font) + 8);
    else if (m_trailingIcon)
        width += 2 * (Paint::symbolSize(font) + 8);
    return QSize(int(std::ceil(width)), int(std::ceil(content + 24)));
}

// The zero width lets a layout squeeze the button below its title, while the height stays that of
// sizeHint.
QSize VelButton::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void VelButton::paintLabel(QPainter& painter, const QRectF& rect)
{
    RoundedBackground{backgroundColor(), Theme::customBorder(), 0.5, 48, false, false}.paint(painter, rect);
    const QFont font = titleFont();
    const QRectF content = rect.adjusted(16, 12, -16, -12);
    const double icon = Paint::symbolSize(font);
    if (m_leadingIcon)
        Paint::symbol(painter, QRectF(content.left(), content.center().y() - icon / 2, icon, icon), *m_leadingIcon,
                      font, foregroundColor());
    if (m_trailingIcon)
        Paint::symbol(painter, QRectF(content.right() - icon, content.center().y() - icon / 2, icon, icon),
                      *m_trailingIcon, font, foregroundColor());
    // The title is centred in the whole content area, icons included, so it stays in the middle
    // with an icon at one end only.
    Paint::text(painter, content, text(), font, foregroundColor(), Qt::AlignCenter);
}
