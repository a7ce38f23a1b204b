#pragma once

#include <QColor>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

class VelCoreColors;

// An sRGB colour with components from 0 to 1, kept in doubles so that the
// hex rules hold exactly; converted to QColor only where a view paints.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    // Trims non-alphanumerics at both ends, then reads 3 (RGB), 6 (RRGGBB) or
    // 8 (AARRGGBB) hex digits; any other length gives red and green 1/255,
    // blue 0, opacity 1/255. Never fails.
    static Color fromHex(QStringView hex);
    // Six upper-case hex digits RRGGBB, each component times 255 truncated; no alpha.
    QString toHexString() const;
    // The same for a QColor; the empty text for an invalid colour.
    static QString toHexString(const QColor& color);

    QColor toQColor() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity)); }
    static Color fromQColor(const QColor& color);

    Color withOpacity(double value) const { return {red, green, blue, value}; }
    Color multipliedOpacity(double factor) const { return {red, green, blue, opacity * factor}; }

    // The platform's standard blue (the default colour of a new project).
    static Color standardBlue() { return {0.0, 122.0 / 255.0, 1.0, 1.0}; }

    // Theme colours from the current palette (ColorManagerProvider::current()).
    static Color customAccent();
    static Color customBlue();
    static Color customGreen();
    static Color customOrange();
    static Color customPink();
    static Color customPurple();
    static Color customRed();
    static Color customYellow();
    static Color customGray();
    static Color overlayBackground();
    static Color overlayHover();
    // Theme colours from the library's colour assets, in the current appearance.
    static Color customBackground();
    static Color customSecondaryBackground();
    static Color customSidebarBackground();
    static Color customLightGray();
    static Color customDarkGray();
    static Color customBorder();
    static Color selection();
    static Color hover();
    static Color neutral();

    // The 20 colours a user picks for a project or an area, from the current palette.
    static QStringList appColorsList();

    // The named colour of an asset; a missing one is left transparent.
    static Color asset(const VelCoreColors& asset);
    // The named colour of an asset, or none when the library has no such colour.
    static std::optional<Color> fromAsset(const VelCoreColors& asset);

    bool operator==(const Color&) const = default;
};

inline size_t qHash(const Color& color, size_t seed = 0) noexcept
{
    return qHashMulti(seed, color.red, color.green, color.blue, color.opacity);
}
