/*
 * Checks colours as hex text, the app's palette, and the named colours that come from the VelCore
 * bundle. Color keeps its channels as doubles from 0 to 1, which the tests turn into bytes or hex
 * text to compare. The palette resolver and the appearance override hold for the whole process, so
 * a test that sets one puts it back before it ends; otherwise later tests would see other colours.
 */
#include "VelCore/DesignSystem/Color.h"
#include "VelCore/DesignSystem/ColorManager.h"
#include "VelCore/DesignSystem/VelCoreAssets.h"
#include "VelCore/VelCore.h"

#include "ModelTestSupport.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <limits>

#include <cmath>

namespace {

struct Channels {
    int red, green, blue, opacity;
};

// Rounds to the nearest byte, where toHexString cuts. A channel that comes out a hair under 62
// after the multiplication still counts as 62.
Channels channels(const Color& c)
{
    return {int(std::lround(c.red * 255)), int(std::lround(c.green * 255)), int(std::lround(c.blue * 255)),
            int(std::lround(c.opacity * 255))};
}

} // namespace

TEST(Color, ReadsHexTexts)
{
    struct Case {
        QString text;
        Channels expected;
    };
    // The result for a text of unsupported length, in bytes: nearly black and, with opacity 1 of
    // 255, almost invisible.
    const Channels fallback{1, 1, 0, 1};
    // The number of characters left after trimming the ends picks the form. Three give one digit
    // per channel, doubled: abc is AA BB CC, or 170, 187, 204. Six are red, green, blue at full
    // opacity. Eight put opacity first, so 80FF0000 is red at 128. "FF 00 00" also has eight, but
    // only FF is read, as the number 255, which lands in blue and leaves opacity 0.
    const Case cases[] = {
        {"3E95FF", {62, 149, 255, 255}},
        {"#3E95FF", {62, 149, 255, 255}},
        {"  #3E95FF\n", {62, 149, 255, 255}},
        {"3e95ff", {62, 149, 255, 255}},
        {"##FF0000##", {255, 0, 0, 255}},
        {"FFF", {255, 255, 255, 255}},
        {"F00", {255, 0, 0, 255}},
        {"abc", {170, 187, 204, 255}},
        {"80FF0000", {255, 0, 0, 128}},
        {"FF 00 00", {0, 0, 255, 0}},       // inner spaces stay; the scanner stops at the first one
        {"0x1234", {0, 18, 52, 255}},       // six characters, the prefix read by the scanner
        {"GGGGGG", {0, 0, 0, 255}},         // six characters, nothing readable
        {"", fallback},
        {"12345", fallback},
        {"1234567", fallback},
        {"#", fallback},
        {"FFFFFFFFF", fallback},
        {QString::fromUtf8("é12"), {0, 0, 0, 255}}, // letters of any script are kept and counted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Channels got = channels(Color::fromHex(c.text));
        EXPECT_EQ(got.red, c.expected.red);
        EXPECT_EQ(got.green, c.expected.green);
        EXPECT_EQ(got.blue, c.expected.blue);
        EXPECT_EQ(got.opacity, c.expected.opacity);
    }
}

TEST(Color, WritesTruncatedUpperCaseHex)
{
    struct Case {
        Color color;
        const char* text;
    };
    // Each channel is multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 7F, 0.999
    // gives 254.7 and so FE, 0.0039 gives 0.99 and so 00, 0.00393 gives 1.002 and so 01. Opacity
    // is not written. NaN becomes 00 and infinity FF.
    const Case cases[] = {
        {{0.5, 0.5, 0.5, 1}, "7F7F7F"},
        {{1, 0, 0, 128.0 / 255}, "FF0000"},
        {{0.999, 0.0039, 0.00393, 1}, "FE0001"},
        {{1.2, -0.1, 0, 1}, "FF0000"}, // outside 0...1 is clamped, never more than two digits
        // Far out of range (a decoded colour may hold any number): clamped too.
        {{1e10, -1e10, 1e300, 1}, "FF00FF"},
        {{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.5, 1}, "00FF7F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.color.toHexString(), QString::fromLatin1(c.text));
    EXPECT_EQ(Color::fromHex(u"80FF0000").toHexString(), QStringLiteral("FF0000"));

    // Every byte survives a round trip, in doubles and through QColor.
    for (int v = 0; v < 256; ++v) {
        // Because writing cuts, a product just below a whole number would come out one too low, so
        // all 256 values are tried. Green is written in lower case to show that reading accepts it
        // and writing gives upper case.
        const QString hex = QString::asprintf("%02X%02x%02X", v, 255 - v, v);
        EXPECT_EQ(Color::fromHex(hex).toHexString(), hex.toUpper());
        EXPECT_EQ(Color::toHexString(Color::fromHex(hex).toQColor()), hex.toUpper());
    }
    // A default QColor is invalid and gives an empty text, not black.
    EXPECT_EQ(Color::toHexString(QColor()), QString());
    // A colour held as hue, saturation and value must give the text of its red, green and blue
    // form.
    EXPECT_EQ(Color::toHexString(QColor::fromHsvF(0, 1, 1)), QStringLiteral("FF0000"));
    EXPECT_EQ(Color::toHexString(QColor::fromRgbF(0.5, 0.5, 0.5)), QStringLiteral("7F7F7F"));
}

TEST(Color, PaletteAndThemeColours)
{
    EXPECT_EQ(Color::customAccent().toHexString(), QStringLiteral("3E95FF"));
    EXPECT_TRUE(Color::customBlue() == Color::customAccent());
    EXPECT_EQ(Color::customGreen().toHexString(), QStringLiteral("54CE44"));
    EXPECT_EQ(Color::customYellow().toHexString(), QStringLiteral("FF9D10"));
    EXPECT_EQ(Color::customRed().toHexString(), QStringLiteral("FE3131"));
    EXPECT_EQ(Color::customGray().toHexString(), QStringLiteral("929597"));
    EXPECT_EQ(Color::overlayBackground().toHexString(), QStringLiteral("161618"));
    EXPECT_TRUE(Color::overlayHover() == Color::fromHex(u"4E4E50").withOpacity(0.5));
    EXPECT_TRUE(Color::selection() == Color::customBorder());
    EXPECT_TRUE(Color::hover() == Color::customBorder().multipliedOpacity(0.5));
    EXPECT_TRUE(Color::customBorder() == VelCoreAsset::border().namedColor());

    const QStringList list = Color::appColorsList();
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.first(), QStringLiteral("4FC7FF"));
    EXPECT_EQ(list.at(17), QStringLiteral("003698"));
    EXPECT_EQ(list.last(), QStringLiteral("21272D"));
    // The list entries are already in the form toHexString writes: six upper-case digits without a
    // #.
    for (const auto& hex : list)
        EXPECT_EQ(Color::fromHex(hex).toHexString(), hex);

    ColorManager custom;
    custom.customAccent = QStringLiteral("112233");
    custom.skyBlue = QStringLiteral("445566");
    // Both single colours and the list ask the resolver's manager. The lambda holds its own copy
    // of custom, so it does not depend on the local variable.
    ColorManagerProvider::setResolver([custom] { return custom; });
    EXPECT_EQ(Color::customAccent().toHexString(), QStringLiteral("112233"));
    EXPECT_EQ(Color::appColorsList().first(), QStringLiteral("445566"));
    // An empty resolver brings the default palette back, as the next line confirms.
    ColorManagerProvider::setResolver({});
    EXPECT_EQ(Color::customAccent().toHexString(), QStringLiteral("3E95FF"));
}

TEST(Color, LivePaletteIsMadeOnce)
{
    // Two threads may ask for the palette at the same moment, and both must get the same object.
    // Each writes its own slot, and the slots are read only after both waits, so no lock is
    // needed.
    const ColorManager* seen[2] = {};
    QThread* a = QThread::create([&] { seen[0] = &ColorManagerProvider::liveValue(); });
    QThread* b = QThread::create([&] { seen[1] = &ColorManagerProvider::liveValue(); });
    a->start();
    b->start();
    // QThread::create leaves the thread to its caller, and a QThread must have finished before it
    // is deleted.
    a->wait();
    b->wait();
    delete a;
    delete b;
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &ColorManagerProvider::liveValue());
}

TEST(VelCoreAssets, EveryAssetIsInTheBundleInBothAppearances)
{
    // Comparing addresses shows that one lasting object is handed out, not a new one for each
    // call.
    EXPECT_EQ(&VelCoreResources::bundle(), &VelCoreResources::bundle());
    EXPECT_TRUE(QFile::exists(VelCoreResources::bundle().resourcePath() + QStringLiteral("/Colors.json")));
    struct Case {
        // Points to the static accessor itself, so the loop can call it twice and compare the two
        // addresses.
        const VelCoreColors& (*member)();
        const char* name;
    };
    const Case cases[] = {{VelCoreAsset::accentColor, "AccentColor"},
                          {VelCoreAsset::background, "Background"},
                          {VelCoreAsset::border, "Border"},
                          {VelCoreAsset::darkGray, "DarkGray"},
                          {VelCoreAsset::gray, "Gray"},
                          {VelCoreAsset::lightGray, "LightGray"},
                          {VelCoreAsset::neutral, "Neutral"},
                          {VelCoreAsset::secondaryBackground, "SecondaryBackground"},
                          {VelCoreAsset::sidebarBackground, "SidebarBackground"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(&c.member(), &c.member());
        EXPECT_EQ(c.member().name(), QString::fromLatin1(c.name));
        EXPECT_TRUE(Color::fromAsset(c.member()).has_value());
        EXPECT_EQ(c.member().color(Appearance::light).opacity, 1.0);
        EXPECT_EQ(c.member().color(Appearance::dark).opacity, 1.0);
    }
    // An unknown name has three outcomes: fromAsset gives nullopt, namedColor gives a fully
    // transparent colour, and color() ends the process with a message. EXPECT_DEATH runs that last
    // call in a child process, so the test run goes on.
    const VelCoreColors missing(QStringLiteral("NoSuchColour"));
    EXPECT_FALSE(Color::fromAsset(missing).has_value());
    EXPECT_EQ(missing.namedColor().opacity, 0.0);
    EXPECT_DEATH(missing.color(), "Unable to load color asset named NoSuchColour\\.");
}

TEST(VelCoreAssets, NamedColoursFollowTheAppearance)
{
    EXPECT_EQ(VelCoreResources::currentAppearance(), Appearance::light); // Fusion's light palette in tests
    const Color light = Color::customBackground();
    // The override shows at the next call of customBackground. light was stored by value before
    // it, so it keeps the earlier colour.
    VelCoreResources::setAppearance(Appearance::dark);
    const Color dark = Color::customBackground();
    // nullopt lifts the override, so later tests find the appearance they started with.
    VelCoreResources::setAppearance(std::nullopt);
    EXPECT_FALSE(light == dark);
    EXPECT_TRUE(light == VelCoreAsset::background().color(Appearance::light));
    EXPECT_TRUE(dark == VelCoreAsset::background().color(Appearance::dark));
}

TEST(VelCoreAssets, Version)
{
    EXPECT_STREQ(VelCore::version, "1.0.0");
    EXPECT_EQ(VelCoreVersionNumber, 1.0);
    // Called twice on purpose: a repeated initialize must do no harm.
    VelCore::initialize();
    VelCore::initialize();
}
