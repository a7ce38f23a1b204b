#include "Style/Theme/Theme.h"

#include <VelCore/DesignSystem/Color.h>
#include <VelCore/DesignSystem/VelCoreAssets.h>

#include <QGuiApplication>
#include <QPalette>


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
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The palette and theme colours of the framework (palette colours follow the
// scoped palette, theme colours the current appearance).
QColor customAccent() { return Color::customAccent().toQColor(); }
QColor customGray() { return Color::customGray().toQColor(); }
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
