/*
 * Converts colours between hex text, QColor and components from 0 to 1, and hands out the app's
 * named colours. The names draw on two sources: hex fields of the current ColorManager, and the
 * bundled asset catalogue for the current appearance. Both are asked anew on each call, so a new
 * resolver or appearance shows the next time a colour is fetched. Hex text is trimmed, scanned
 * into one number and then split by a layout chosen from its length.
 */
#include "VelCore/DesignSystem/Color.h"

#include "VelCore/DesignSystem/ColorManager.h"
#include "VelCore/DesignSystem/VelCoreAssets.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Letters, marks and numbers of any script count as alphanumeric.
bool isAlphanumeric(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Only the ends are trimmed: "#FF8800" becomes "FF8800", but a dash in the middle stays. Letters
// that are not hex digits stay as well and count towards the length. Text with nothing
// alphanumeric comes back empty.
QString trimNonAlphanumeric(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        // A surrogate pair is judged as one character, since its halves have no letter category of
        // their own. A lone half is therefore trimmed away.
        const bool pair = begin + 1 < end && text[begin].isHighSurrogate() && text[begin + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[begin], text[begin + 1]) : text[begin].unicode();
        if (isAlphanumeric(c))
            break;
        begin += pair ? 2 : 1;
    }
    while (end > begin) {
        const bool pair = end - 2 >= begin && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[end - 2], text[end - 1]) : text[end - 1].unicode();
        if (isAlphanumeric(c))
            break;
        end -= pair ? 2 : 1;
    }
    return text.mid(begin, end - begin).toString();
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// An optional 0x prefix, then hex digits up to the first other character;
// 0 when nothing is read, the largest value on overflow.
quint64 scanHex(QStringView text)
{
    qsizetype i = 0;
    // The prefix is skipped only when a hex digit follows: "0xFF" reads as 255, while a bare "0x"
    // stops at the 'x' and reads as 0.
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigit(text[2]) >= 0)
        i = 2;
    quint64 value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        // Checked before the shift, which would push the top four bits out. Sixteen F digits still
        // fit and a seventeenth overflows, whereas leading zeros never do. The flag stays set, as
        // value itself goes on wrapping.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            overflow = true;
        value = (value << 4) | quint64(digit);
    }
    return overflow ? std::numeric_limits<quint64>::max() : value;
}

qsizetype graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // Counts what a reader sees as characters, so a letter followed by a combining accent is one,
    // not two. The finder starts at position 0 and each step lands on the end of a character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

int truncatedByte(double component)
{
    // A component read from a byte must give that byte back exactly. Clamped
    // before the conversion: a component far out of range (or NaN, read as 0)
    // has no int value.
    const double scaled = component * 255.0 + 1e-9;
    if (!(scaled > 0.0))
        return 0;
    return static_cast<int>(std::trunc(std::min(scaled, 255.0)));
}

Color paletteColor(QString ColorManager::*field)
{
    // current() returns a copy, which lives until the end of this statement. That is long enough
    // for fromHex(), which only views the field's text.
    return Color::fromHex(ColorManagerProvider::current().*field);
}

} // namespace

// Accepts RGB, RRGGBB and AARRGGBB and never fails. Text that holds no hex digits scans as 0, so
// six such letters give opaque black.
Color Color::fromHex(QStringView hex)
{
    const QString trimmed = trimNonAlphanumeric(hex);
    const quint64 v = scanHex(trimmed);
    // These values, out of 255, remain for a length other than 3, 6 or 8 and give an almost fully
    // transparent colour.
    quint64 a = 1, r = 1, g = 1, b = 0;
    switch (graphemeCount(trimmed)) {
    case 3:
        a = 255;
        // Multiplying by 17 doubles a hex digit (0xF to 0xFF, 0x8 to 0x88), so "F80" gives 255,
        // 136 and 0, the same as "FF8800".
        r = (v >> 8) * 17;
        g = ((v >> 4) & 15) * 17;
        b = (v & 15) * 17;
        break;
    case 6:
        a = 255;
        r = v >> 16;
        g = (v >> 8) & 255;
        b = v & 255;
        break;
    case 8:
        // Alpha comes first in this form: "80FF0000" is red with an alpha of 128 out of 255.
        a = v >> 24;
        r = (v >> 16) & 255;
        g = (v >> 8) & 255;
        b = v & 255;
        break;
    default:
        break;
    }
    return {double(r) / 255.0, double(g) / 255.0, double(b) / 255.0, double(a) / 255.0};
}

QString Color::toHexString() const
{
    // Alpha is left out, so a translucent colour does not survive a round trip through this text.
    return QString::asprintf("%02X%02X%02X", truncatedByte(red), truncatedByte(green), truncatedByte(blue));
}

QString Color::toHexString(const QColor& color)
{
    if (!color.isValid())
        return QString();
    const QRgba64 rgba = color.toRgb().rgba64();
    // Exact on the 16-bit channels: x * 255 / 65535 truncated.
    const auto byte = [](quint16 channel) { return int(quint32(channel) * 255u / 65535u); };
    return QString::asprintf("%02X%02X%02X", byte(rgba.red()), byte(rgba.green()), byte(rgba.blue()));
}

Color Color::fromQColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

Color Color::customAccent() { return paletteColor(&ColorManager::customAccent); }
// Reads the accent field, so a palette with another accent changes this colour too.
Color Color::customBlue() { return paletteColor(&ColorManager::customAccent); }
Color Color::customGreen() { return paletteColor(&ColorManager::green); }
Color Color::customOrange() { return paletteColor(&ColorManager::orange); }
Color Color::customPink() { return paletteColor(&ColorManager::pink); }
Color Color::customPurple() { return paletteColor(&ColorManager::purple); }
Color Color::customRed() { return paletteColor(&ColorManager::red); }
Color Color::customYellow() { return paletteColor(&ColorManager::yellow); }
Color Color::customGray() { return paletteColor(&ColorManager::gray); }
Color Color::overlayBackground() { return paletteColor(&ColorManager::overlayBackground); }
Color Color::overlayHover() { return paletteColor(&ColorManager::overlayBorder).multipliedOpacity(0.5); }

Color Color::customBackground() { return asset(VelCoreAsset::background()); }
Color Color::customSecondaryBackground() { return asset(VelCoreAsset::secondaryBackground()); }
Color Color::customSidebarBackground() { return asset(VelCoreAsset::sidebarBackground()); }
Color Color::customLightGray() { return asset(VelCoreAsset::lightGray()); }
Color Color::customDarkGray() { return asset(VelCoreAsset::darkGray()); }
Color Color::customBorder() { return asset(VelCoreAsset::border()); }
Color Color::selection() { return asset(VelCoreAsset::border()); }
Color Color::hover() { return asset(VelCoreAsset::border()).multipliedOpacity(0.5); }
Color Color::neutral() { return asset(VelCoreAsset::neutral()); }

QStringList Color::appColorsList()
{
    // One copy serves the whole list, so the entries come from a single palette even if the
    // resolver is replaced meanwhile. They are the hex texts of the palette, not Color values.
    const ColorManager p = ColorManagerProvider::current();
    return {p.skyBlue,     p.classicBlue,  p.royalBlue,     p.grassGreen,    p.appleGreen,     p.leafGreen,  p.softYellow,
            p.sunnyOrange, p.carrotOrange, p.vibrantOrange, p.coral,         p.strongRed,      p.watermelonPink,
            p.magentaPink, p.violet,       p.classicPurple, p.deepViolet,    p.navyBlue,       p.lightGray,  p.darkGray};
}

std::optional<Color> Color::fromAsset(const VelCoreColors& asset)
{
    return VelCoreResources::bundle().color(asset.name(), VelCoreResources::currentAppearance());
}

Color Color::asset(const VelCoreColors& asset)
{
    // A name missing from the catalogue gives a fully transparent colour here, whereas
    // VelCoreColors::color() ends the program.
    return fromAsset(asset).value_or(Color{0, 0, 0, 0});
}
