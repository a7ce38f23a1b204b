/*
 * Builds a dark palette by overriding six color roles of the style's standard palette; the other
 * roles keep the style's values.
 */
#include "Support/DarkPalette.h"

#include "Style/Theme/Theme.h"

#include <QApplication>
#include <QStyle>

namespace TestSupport {

QPalette darkPalette()
{
    QPalette dark = QApplication::style()->standardPalette();
    dark.setColor(QPalette::Window, Theme::customBackground());
    dark.setColor(QPalette::Base, Theme::customSecondaryBackground());
    dark.setColor(QPalette::Button, Theme::customSecondaryBackground());
    // setColor without a color group covers all groups, so disabled text turns white too.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    return dark;
}

} // namespace TestSupport
