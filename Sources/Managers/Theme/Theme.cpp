/*
 * Computes the app's colours from hex strings, anew on each call. Colours with two variants go
 * through scheme, which asks isDark for the state of the application palette at that moment. A
 * colour a caller has stored therefore does not follow a later change between light and dark.
 */
#include "Managers/Theme/Theme.h"

#include <QGuiApplication>
#include <QPalette>

#include <cmath>

namespace Theme {

bool isDark()
{
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor colorFromHex(const QString& hex)
{
    // Trims other characters from both ends, so "#3E95FF" is read as "3E95FF"; those inside stay
    // and count towards the length that picks the form below.
    qsizetype begin = 0;
    qsizetype end = hex.size();
    while (begin < end && !hex.at(begin).isLetterOrNumber())
        ++begin;
    while (end > begin && !hex.at(end - 1).isLetterOrNumber())
        --end;
    const QString digits = hex.mid(begin, end - begin);
    // Like a hex scanner: the leading hex digits give the value.
    quint64 value = 0;
    for (QChar c : digits) {
        const char16_t u = c.toLower().unicode();
        int d;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        else
            break;
        value = (value << 4) | quint64(d);
    }
    int a = 255, r = 1, g = 1, b = 0;
    switch (digits.size()) {
    case 3:
        // Multiplying by 17 doubles a hex digit: 8 becomes 136, which is 0x88, and F becomes 255.
        r = int((value >> 8) & 0xF) * 17;
        g = int((value >> 4) & 0xF) * 17;
        b = int(value & 0xF) * 17;
        break;
    case 6:
        // "FE3131" gives 254, 49, 49 and keeps the full alpha of 255.
        r = int((value >> 16) & 0xFF);
        g = int((value >> 8) & 0xFF);
        b = int(value & 0xFF);
        break;
    case 8:
        // With eight digits the alpha comes first: "80FF0000" is red at alpha 128.
        a = int((value >> 24) & 0xFF);
        r = int((value >> 16) & 0xFF);
        g = int((value >> 8) & 0xFF);
        b = int(value & 0xFF);
        break;
    default:
        // Any other length, the empty string included, gives a valid but almost transparent
        // colour, not an invalid QColor.
        a = 1;
        break;
    }
    return QColor::fromRgb(r, g, b, a);
}

QString toHexString(const QColor& color)
{
    if (!color.isValid())
        return QString();
    // Colours held in another model, such as HSV, are converted before their red, green and blue
    // are read; alpha is left out of the result.
    const QColor rgb = color.toRgb();
    // Cuts the fraction off instead of rounding: 0.5 gives 127.5, then 127, written "7F".
    auto part = [](float f) { return int(std::trunc(double(f) * 255.0)); };
    return QString::asprintf("%02X%02X%02X", part(rgb.redF()), part(rgb.greenF()), part(rgb.blueF()));
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has: 0.5 applied to a half transparent colour gives
    // 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

namespace {
QColor scheme(const char* light, const char* dark)
{
    return colorFromHex(QString::fromLatin1(isDark() ? dark : light));
}
} // namespace

// Palette fields (defaults of the shared palette).
QColor customAccent() { return colorFromHex(QStringLiteral("3E95FF")); }
QColor customGray() { return colorFromHex(QStringLiteral("929597")); }
QColor customRed() { return colorFromHex(QStringLiteral("FE3131")); }
QColor customGreen() { return colorFromHex(QStringLiteral("54CE44")); }
QColor customYellow() { return colorFromHex(QStringLiteral("FF9D10")); }
QColor overlayBackground() { return colorFromHex(QStringLiteral("161618")); }
QColor overlayHover() { return withOpacity(colorFromHex(QStringLiteral("4E4E50")), 0.5); }

// Named theme colours with a light and a dark variant.
QColor customBackground() { return scheme("FFFFFF", "1C1C1E"); }
QColor customSecondaryBackground() { return scheme("F5F5F7", "232326"); }
QColor customSidebarBackground() { return scheme("F0F0F2", "19191B"); }
QColor customBorder() { return scheme("E3E3E6", "38383B"); }
QColor selection() { return customBorder(); }
QColor hover() { return withOpacity(customBorder(), 0.5); }
QColor neutral() { return scheme("1D1D1F", "F5F5F7"); }
QColor customLightGray() { return scheme("A1A1A6", "8E8E93"); }

} // namespace Theme
