/*
 * Checks that the names the program draws by lead to something visible: symbols to a glyph of the
 * icon font, catalog names to an image, animation names to a frame with ink in it. Names are keys
 * that must match exactly, so unknown or path-like ones end in the fallback glyph, a null pixmap
 * or an invalid player. Rendered pictures are searched for a pixel that is not fully transparent,
 * since a picture of the right size can still be blank.
 */
#include "Style/Animation/LottiePlayer.h"
#include "Style/Assets/Assets.h"
#include "Style/Icons/IconManager.h"
#include "Style/Icons/SymbolIcons.h"

#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The set drops duplicates, so 56 in both counts means no icon is listed twice. First and last
// hold the order in place.
TEST(IconManager, ListsTheFiftySixChoicesOnce)
{
    const QStringList& icons = IconManager::icons();
    ASSERT_EQ(icons.size(), 56);
    EXPECT_EQ(icons.first(), QStringLiteral("heart.fill"));
    EXPECT_EQ(icons.last(), QStringLiteral("tv"));
    EXPECT_EQ(QSet<QString>(icons.cbegin(), icons.cend()).size(), 56);
}

// Every symbol name the screens draw, besides the icon choices.
const char* const kInterfaceSymbols[] = {
    "xmark", "xmark.circle", "xmark.circle.fill", "xmark.octagon.fill", "xmark.bin", "xmark.bin.fill", "checkmark",
    "checkmark.circle", "checkmark.circle.fill", "checkmark.seal.fill", "questionmark.circle.fill",
    "info.circle.fill", "exclamationmark.triangle", "exclamationmark.triangle.fill", "calendar", "calendar.fill",
    "calendar.badge.clock", "calendar.badge.exclamationmark", "clock", "clock.arrow.circlepath", "plus",
    "plus.circle", "plus.diamond", "chevron.backward", "chevron.forward", "chevron.right", "chevron.down",
    "chevron.up", "arrow.forward", "arrow.up.forward.app", "command", "return", "envelope", "repeat", "link", "map",
    "target", "sparkles", "sidebar", "sidebar.fill", "gearshape.fill", "eye.fill", "eye.slash.fill",
    "face.smiling", "flag.checkered", "bell.fill", "bell.badge", "cloud.fill", "cloud.slash.fill", "wifi.slash",
    "person.crop.circle", "person.crop.circle.fill", "book.pages.fill", "star.bubble", "text.viewfinder",
    "character.textbox", "camera.filters", "keyboard.chevron.compact.down.fill", "circle.fill", "square.fill",
    "square.dashed", "square.dashed.inset.filled", "square.grid.2x2", "square.grid.2x2.fill",
    "square.on.square.fill", "square.on.square.intersection.dashed", "location.slash", "tag.slash",
    "shield.checkered", "swatchpalette.fill", "baseball.diamond.bases",
};

TEST(SymbolIcons, EveryNameInUseHasAGlyphOfTheIconFont)
{
    ASSERT_FALSE(SymbolIcons::family().isEmpty());
    // The raw font is asked directly because ordinary text drawing may take a missing glyph from
    // another font and hide the gap.
    const QRawFont raw = QRawFont::fromFont(SymbolIcons::font(24));
    ASSERT_TRUE(raw.isValid());
    // A copy, so adding the interface symbols leaves the manager's own list alone.
    QStringList names = IconManager::icons();
    for (const char* name : kInterfaceSymbols)
        names << QLatin1String(name);
    for (const QString& name : names) {
        EXPECT_TRUE(SymbolIcons::contains(name)) << name.toStdString();
        const QString glyph = SymbolIcons::glyph(name);
        // Counted in code points, as one above U+FFFF takes two QChars. This is an assertion
        // because first() below needs an element.
        ASSERT_EQ(glyph.toUcs4().size(), 1) << name.toStdString();
        EXPECT_TRUE(raw.supportsCharacter(glyph.toUcs4().first())) << name.toStdString();
    }
}

TEST(SymbolIcons, UnknownNamesDrawTheFallbackAndAreNeverPaths)
{
    // The last name looks like a resource path; it must be treated as an unknown key like the
    // others.
    for (const char* name : {"no.such.symbol", "../../etc/passwd", "", ":/icons/symbols.tsv"}) {
        EXPECT_FALSE(SymbolIcons::contains(QLatin1String(name)));
        EXPECT_EQ(SymbolIcons::glyph(QLatin1String(name)), SymbolIcons::fallbackGlyph());
    }
    const QImage fallback = SymbolIcons::pixmap(QStringLiteral("no.such.symbol"), Qt::black, 24).toImage();
    bool inked = false;
    // Both loops stop at the first pixel with any alpha.
    for (int y = 0; y < fallback.height() && !inked; ++y)
        for (int x = 0; x < fallback.width() && !inked; ++x)
            inked = qAlpha(fallback.pixel(x, y)) > 0;
    EXPECT_TRUE(inked) << "the fallback glyph must be visible";
}

TEST(Assets, EveryCatalogNameLoads)
{
    // The count is fixed, so adding or removing a catalog image means changing this number too.
    EXPECT_EQ(Assets::imageNames().size(), 59);
    for (const QString& name : Assets::imageNames()) {
        EXPECT_TRUE(Assets::naturalSize(name).isValid()) << name.toStdString();
        EXPECT_FALSE(Assets::pixmap(name, QSize(32, 32)).isNull()) << name.toStdString();
    }
    EXPECT_TRUE(Assets::contains(QStringLiteral("faceTime.icon")));
    // Only the case of one letter differs from the name above.
    EXPECT_FALSE(Assets::contains(QStringLiteral("facetime.icon")));
    EXPECT_TRUE(Assets::pixmap(QStringLiteral("../style.qrc"), QSize(32, 32)).isNull());
    EXPECT_NE(Assets::pixmap(QStringLiteral("cat-cap"), QSize(64, 64)).toImage(),
              Assets::pixmap(QStringLiteral("dog-cap"), QSize(64, 64)).toImage());
}

TEST(LottiePlayer, ShippedAnimationsRenderAndMissingOnesAreInvalid)
{
    for (const char* name : {"loader", "loader-dark", "dog-facing-left", "cat-facing-left"}) {
        // Braces are needed: with parentheses this line would declare a function taking a
        // parameter called name.
        LottiePlayer player{QLatin1String(name)};
        ASSERT_TRUE(player.isValid()) << name;
        EXPECT_GT(player.frameCount(), 1u);
        // Taken a third of the way in, because an animation's first frame may be blank.
        const QImage frame = player.render(player.frameCount() / 3, QSize(80, 80));
        EXPECT_EQ(frame.size(), QSize(80, 80));
        bool inked = false;
        for (int y = 0; y < 80 && !inked; ++y)
            for (int x = 0; x < 80 && !inked; ++x)
                inked = qAlpha(frame.pixel(x, y)) > 0;
        EXPECT_TRUE(inked) << name;
    }
    // A name without an animation still constructs a player; isValid() is how the caller learns of
    // it.
    for (const char* name : {"missing", "../loader", ""})
        EXPECT_FALSE(LottiePlayer(QLatin1String(name)).isValid()) << name;
}

} // namespace
