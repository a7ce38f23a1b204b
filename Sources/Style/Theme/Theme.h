#pragma once

#include <QColor>
#include <QString>

// The colours the components draw with. Palette colours follow the shared
// palette; theme colours follow the light or dark scheme of the application.
namespace Theme {

// True when the application palette's window colour is dark.
bool isDark();

// Hex text to colour: 8 digits ARGB, 6 digits RGB, 3 digits RGB doubled; other
// lengths give the near-transparent fallback. Non-alphanumerics are trimmed.
QColor colorFromHex(const QString& hex);
// Six upper-case hex digits RRGGBB (components truncated), empty when invalid.
QString toHexString(const QColor& color);

QColor withOpacity(QColor color, double opacity);

QColor customAccent();
// The grey of secondary text and icons, at the lightness that reads on the scheme's surfaces.
QColor customGray();
QColor customRed();
QColor customGreen();
QColor customYellow();
QColor overlayBackground();
QColor overlayHover();

QColor customBackground();
QColor customSecondaryBackground();
QColor customSidebarBackground();
QColor customBorder();
QColor selection();
QColor hover();
QColor neutral();
QColor customLightGray();

// Text drawn in a palette colour: the colour at the lightness that reads on the scheme's
// surfaces (4.5:1 on the palest of them), its hue kept; fills keep the colour itself.
QColor readable(QColor color);
QColor accentText();
QColor redText();
QColor greenText();
QColor yellowText();
// A fill under white text: the colour at the lightness where white reads on it, its hue kept.
QColor underWhite(QColor fill);
// The faint grey of hints, placeholders and empty states, as text.
QColor hintText();

} // namespace Theme
