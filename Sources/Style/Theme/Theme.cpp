/*
 * Supplies the theme's colours and adjusts them for legibility. Named colours come straight from
 * the framework; readable(), readableOn() and underWhite() move a colour's lightness in small
 * steps until its contrast is high enough, keeping the hue. Both searches store their results in
 * static hashes without a lock, so they belong on one thread.
 */
#include "Style/Theme/Theme.h"
#include "Style/Theme/TextColor.h"

#include <VelCore/DesignSystem/Color.h>
#include <VelCore/DesignSystem/VelCoreAssets.h>

#include <QGuiApplication>
#include <QHash>
#include <QPalette>

#include <algorithm>
#include <cmath>


namespace Theme {

bool isDark()
{
    return VelCoreResources::currentAppearance() == Appearance::dark;
}

QColor colorFromHex(const QString& hex)
{
    return Color::fromHex(hex).toQColor();
}

QString toHexString(const QColor& color)
{
    return Color::toHexString(color);
}

QColor withOpacity(QColor color, double opacity)
{
    // Multiplies the alpha already there: 0.5 applied to a half-transparent colour gives 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

namespace {

// Undoes the sRGB curve, as the WCAG contrast formula needs linear light.
double channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Runs from 1 for equal colours to 21 for black on white, (1 + 0.05) / (0 + 0.05); the order of
// the arguments does not matter, and alpha is ignored.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The surfaces text stands on in each scheme: the window, the cards and fields, the sidebar, the popovers.
bool readsOnSurfaces(const QColor& text, bool dark)
{
    static const QList<QColor> light = {QColor(0xff, 0xff, 0xff), QColor(0xf4, 0xf4, 0xf6), QColor(0xee, 0xee, 0xf1),
                                        QColor(0xef, 0xef, 0xef)};
    static const QList<QColor> darkSurfaces = {QColor(0x1c, 0x1c, 0x1e), QColor(0x2a, 0x2a, 0x2d),
                                               QColor(0x23, 0x23, 0x26), QColor(0x2a, 0x2a, 0x2a),
                                               QColor(0x38, 0x38, 0x3b)};
    // 4.5:1 with room for antialiasing: a small or thin letter's stem rarely reaches its full
    // colour, and its strongest pixel is what the eye reads.
    constexpr double kBodyText = 6.0;
    const QList<QColor>& surfaces = dark ? darkSurfaces : light;
    // The hardest surface decides. In the dark scheme that is the palest, with a luminance near
    // 0.04, so text needs about 6 × 0.09 - 0.05 = 0.49.
    return std::all_of(surfaces.cbegin(), surfaces.cend(), [&](const QColor& s) { return contrast(text, s) >= kBodyText; });
}

} // namespace

QColor readable(QColor color)
{
    return readableOn(color, isDark());
}

QColor readableOn(QColor color, bool dark)
{
    static QHash<QPair<QRgb, bool>, QColor> known;
    // The scheme is part of the key, since the same colour gets a different result on dark
    // surfaces.
    const QPair<QRgb, bool> key(color.rgba(), dark);
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    // Darker on the light surfaces, lighter on the dark ones, in the colour's own hue.
    float hue = 0, saturation = 0, lightness = 0, alpha = 1;
    // A grey has hue -1, which fromHslF() accepts, so it stays grey.
    color.getHslF(&hue, &saturation, &lightness, &alpha);
    QColor text = color;
    text.setAlphaF(1);
    // 200 steps of 0.005 cross the whole lightness range, so the search ends even for extreme
    // colours. One that reads already is returned unchanged.
    for (int step = 0; step < 200 && !readsOnSurfaces(text, dark); ++step) {
        lightness = std::clamp(lightness + (dark ? 0.005F : -0.005F), 0.0F, 1.0F);
        text = QColor::fromHslF(hue, saturation, lightness);
    }
    // The search ran on the opaque colour; the caller's transparency is put back here.
    text.setAlphaF(alpha);
    known.insert(key, text);
    return text;
}

QColor underWhite(QColor fill)
{
    static QHash<QRgb, QColor> known;
    if (const auto found = known.constFind(fill.rgba()); found != known.constEnd())
        return *found;
    float hue = 0, saturation = 0, lightness = 0, alpha = 1;
    fill.getHslF(&hue, &saturation, &lightness, &alpha);
    QColor darker = fill;
    // A contrast of 4.6 with white means a luminance of at most 1.05 / 4.6 - 0.05, about 0.18.
    // Paler fills are darkened until they reach it.
    for (int step = 0; step < 200 && contrast(darker, Qt::white) < 4.6; ++step) {
        lightness = std::max(0.0F, lightness - 0.005F);
        darker = QColor::fromHslF(hue, saturation, lightness, alpha);
    }
    known.insert(fill.rgba(), darker);
    return darker;
}

// The text variants adjust the plain colour of the same name, which fills keep using.
QColor accentText() { return readable(customAccent()); }
QColor redText() { return readable(customRed()); }
QColor greenText() { return readable(customGreen()); }
QColor yellowText() { return readable(customYellow()); }
QColor hintText() { return readable(customLightGray()); }

// The palette and theme colours of the framework (palette colours follow the
// scoped palette, theme colours the current appearance).
QColor customAccent() { return Color::customAccent().toQColor(); }
// Made readable here already, unlike the plain colours around it.
QColor customGray() { return readable(Color::customGray().toQColor()); }
QColor customRed() { return Color::customRed().toQColor(); }
QColor customGreen() { return Color::customGreen().toQColor(); }
QColor customYellow() { return Color::customYellow().toQColor(); }
QColor overlayBackground() { return Color::overlayBackground().toQColor(); }
QColor overlayHover() { return Color::overlayHover().toQColor(); }

QColor customBackground() { return Color::customBackground().toQColor(); }
QColor customSecondaryBackground() { return Color::customSecondaryBackground().toQColor(); }
QColor customSidebarBackground() { return Color::customSidebarBackground().toQColor(); }
QColor customBorder() { return Color::customBorder().toQColor(); }
QColor selection() { return Color::selection().toQColor(); }
QColor hover() { return Color::hover().toQColor(); }
QColor neutral() { return Color::neutral().toQColor(); }
QColor customLightGray() { return Color::customLightGray().toQColor(); }

} // namespace Theme
