/*
 * Checks how a text style, the application's design and the size factor combine into a font, down
 * to the face file that draws it. The tests set the one shared FontManager first and then make
 * fonts or widgets from it, or change it later and look at what follows. Since that manager
 * outlives each test, the fixture returns its design and factor to Default and 1.0 on both sides.
 * The last test drives the manager through the stored settings instead.
 */
#include "Style/Fonts/FontManager.h"
#include "Platform/Settings/TypedSettings.h"

#include <QFontInfo>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

class FontManagerTest : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        FontManager::shared().setFontDesign(FontDesign::Default);
        FontManager::shared().setFontFactor(1.0);
    }
};

// One row of the table: `weight` is what the caller asks for, empty for the style's own, and
// `points` is the size after the factor.
struct SizeCase {
    TextStyle style;
    double factor;
    std::optional<QFont::Weight> weight;
    double points;
    QFont::Weight expectedWeight;
};

// The expected size is the style's size times the factor, not rounded: LargeTitle 24 x 1.5 = 36,
// Body 13 x 1.5 = 19.5, Other 13 x 1.2 = 15.6. A weight given by the caller wins over the style's
// in both directions: Caption goes up to Bold, Title goes down from DemiBold to Normal.
TEST_F(FontManagerTest, SizesAndWeightsFollowTheStyleTableAndFactor)
{
    const SizeCase cases[] = {
        {TextStyle::Body, 1.0, {}, 13, QFont::Normal},
        {TextStyle::LargeTitle, 1.0, {}, 24, QFont::DemiBold},
        {TextStyle::Caption2, 1.0, {}, 10, QFont::Normal},
        {TextStyle::Headline, 1.0, {}, 13, QFont::Medium},
        {TextStyle::Title, 1.0, {}, 22, QFont::DemiBold},
        {TextStyle::Title2, 1.0, {}, 17, QFont::DemiBold},
        {TextStyle::Title3, 1.0, {}, 15, QFont::DemiBold},
        {TextStyle::Subheadline, 1.0, {}, 11, QFont::Normal},
        {TextStyle::Callout, 1.0, {}, 12, QFont::Normal},
        {TextStyle::LargeTitle, 1.5, {}, 36, QFont::DemiBold},
        {TextStyle::Body, 1.5, {}, 19.5, QFont::Normal},
        {TextStyle::Footnote, 1.5, {}, 15, QFont::Normal},
        {TextStyle::Caption, 1.5, QFont::Bold, 15, QFont::Bold},
        {TextStyle::Title, 1.0, QFont::Normal, 22, QFont::Normal},
        {TextStyle::Other, 1.2, {}, 15.6, QFont::Normal},
    };
    for (const SizeCase& c : cases) {
        // Set before the font is made, as make is given only the style and the weight.
        FontManager::shared().setFontFactor(c.factor);
        const CustomFonts fonts = CustomFonts::make(c.style, c.weight);
        EXPECT_DOUBLE_EQ(fonts.pointSize(), c.points) << int(c.style) << " x" << c.factor;
        EXPECT_EQ(fonts.resolvedWeight(), c.expectedWeight) << int(c.style);
        EXPECT_EQ(fonts.font().weight(), c.expectedWeight);
        // One point is one device-independent pixel.
        EXPECT_NEAR(QFontInfo(fonts.font()).pixelSize(), c.points, 1.0) << int(c.style);
    }
    // The last row leaves the factor at 1.2, so these two values are read with enlarged text.
    EXPECT_DOUBLE_EQ(CustomFonts::make(TextStyle::LargeTitle).tracking(), -0.1);
    EXPECT_DOUBLE_EQ(CustomFonts::make(TextStyle::Title).tracking(), 0.0);
}

TEST_F(FontManagerTest, HeadingsFollowTheApplicationDesignAndTheRestTheModifiers)
{
    // Serif reaches the title and the headline only; body and caption stay with the default
    // design.
    FontManager::shared().setFontDesign(FontDesign::Serif);
    EXPECT_EQ(CustomFonts::make(TextStyle::Title).resolvedDesign(), FontDesign::Serif);
    EXPECT_EQ(CustomFonts::make(TextStyle::Headline).resolvedDesign(), FontDesign::Serif);
    EXPECT_EQ(CustomFonts::make(TextStyle::Body).resolvedDesign(), FontDesign::Default);
    EXPECT_EQ(CustomFonts::make(TextStyle::Caption).resolvedDesign(), FontDesign::Default);

    // Rounded is the exception to the split between headings and the rest: it reaches body and
    // caption styles too.
    FontManager::shared().setFontDesign(FontDesign::Rounded);
    for (TextStyle s : {TextStyle::LargeTitle, TextStyle::Headline, TextStyle::Body, TextStyle::Caption2})
        EXPECT_EQ(CustomFonts::make(s).resolvedDesign(), FontDesign::Rounded) << int(s);

    // The shipped faces are the ones drawn.
    EXPECT_EQ(QFontInfo(CustomFonts::make(TextStyle::Body).font()).family(), QStringLiteral("Quicksand"));
    // Monospaced splits like Serif: the title changes its face while the body is drawn in the
    // default one.
    FontManager::shared().setFontDesign(FontDesign::Monospaced);
    EXPECT_EQ(QFontInfo(CustomFonts::make(TextStyle::Title).font()).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(QFontInfo(CustomFonts::make(TextStyle::Body).font()).family(), QStringLiteral("Inter"));
    FontManager::shared().setFontDesign(FontDesign::Serif);
    EXPECT_EQ(QFontInfo(CustomFonts::make(TextStyle::Title).font()).family(), QStringLiteral("Vollkorn"));
}

// The weight class of the face file that draws the font (its OS/2 table):
// the request's weight can be kept by the font while another face draws it.
int drawnWeight(const QFont& font)
{
    // The weight class is a 16-bit number at bytes 4 and 5 of the OS/2 table, high byte first.
    // Bold is stored as 0x02 0xBC: 2 x 256 + 188 = 700.
    const QByteArray os2 = QRawFont::fromFont(font).fontTable("OS/2");
    // A missing or short table gives -1, which equals no weight, so the comparison fails instead
    // of reading past the end.
    if (os2.size() < 6)
        return -1;
    // The casts matter where char is signed: 0xBC would otherwise become -68 and spoil the upper
    // bits of the result.
    return (uchar(os2.at(4)) << 8) | uchar(os2.at(5));
}

TEST_F(FontManagerTest, EveryDesignDrawsTheWeightItAsksFor)
{
    // The face actually drawn, not the weight the font asks for: files that
    // name each weight as a family of their own must still be reached.
    const FontDesign designs[] = {FontDesign::Default, FontDesign::Serif, FontDesign::Rounded, FontDesign::Monospaced};
    // These enumerators are 400, 500, 600 and 700, the scale of the font file, so they compare
    // directly with drawnWeight.
    const QFont::Weight weights[] = {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold};
    for (FontDesign design : designs) {
        FontManager::shared().setFontDesign(design);
        for (TextStyle style : {TextStyle::Title, TextStyle::Headline, TextStyle::Body, TextStyle::Caption}) {
            for (QFont::Weight weight : weights) {
                // The design is passed as well as set on the manager, so that body and caption,
                // which do not follow Serif or Monospaced by themselves, are asked for in it too.
                const QFont font = CustomFonts::make(style, weight, false, design).font();
                // The rounded face has no semibold file; the nearest heavier face draws it.
                const int expected = design == FontDesign::Rounded && weight == QFont::DemiBold ? QFont::Bold : weight;
                EXPECT_EQ(drawnWeight(font), expected)
                    << fontDesignName(design).toStdString() << " style " << int(style) << " weight " << weight;
            }
        }
        // Defaults of the table: headline medium, titles semibold, body regular.
        EXPECT_EQ(drawnWeight(CustomFonts::make(TextStyle::Headline).font()), QFont::Medium)
            << fontDesignName(design).toStdString();
    }
}

TEST_F(FontManagerTest, TheApplicationFontIsTheBodyFontAndFollowsTheManager)
{
    // Widgets made after each change take the application font (the running
    // event loop also hands it to the widgets already shown).
    FontManager::shared().setFontDesign(FontDesign::Rounded);
    // Setting the design is enough to renew the application font; no other call is made in
    // between.
    EXPECT_EQ(QApplication::font(), CustomFonts::make(TextStyle::Body).font());
    {
        // Made after the change, so both fields take the new application font when they are
        // constructed.
        QLineEdit field;
        QLabel label(QStringLiteral("Plain"));
        EXPECT_EQ(QFontInfo(field.font()).family(), QStringLiteral("Quicksand"));
        EXPECT_EQ(QFontInfo(label.font()).pixelSize(), 13);
        EXPECT_EQ(QFontInfo(QToolTip::font()).family(), QStringLiteral("Quicksand"));
    }
    // Body is 13 at factor 1.0, so 26 is expected at 2.0.
    FontManager::shared().setFontFactor(2.0);
    EXPECT_EQ(QFontInfo(QLineEdit().font()).pixelSize(), 26);
    FontManager::shared().setFontDesign(FontDesign::Serif); // the body keeps the default design
    // The body was Quicksand under Rounded; going to Serif must bring it back to Inter, not leave
    // it as it was.
    EXPECT_EQ(QFontInfo(QLabel().font()).family(), QStringLiteral("Inter"));
}

TEST_F(FontManagerTest, EqualityComparesEveryField)
{
    CustomFonts a = CustomFonts::make(TextStyle::Body);
    CustomFonts b = a;
    EXPECT_EQ(a, b);
    b.weight = QFont::Normal;
    EXPECT_NE(a, b); // absent and present differ even when the style's weight is the same
    b = a;
    // The factor is compared closely: a difference of one ten-millionth already makes two fonts
    // unequal.
    b.factor = 1.0000001;
    EXPECT_NE(a, b);
}

TEST_F(FontManagerTest, DesignNamesRoundTripExactly)
{
    for (FontDesign d : {FontDesign::Default, FontDesign::Serif, FontDesign::Rounded, FontDesign::Monospaced})
        EXPECT_EQ(fontDesignFromName(fontDesignName(d)), d);
    EXPECT_EQ(fontDesignName(FontDesign::Rounded), QStringLiteral("rounded"));
    // A name in the wrong case or an empty one is no error: it gives Default.
    EXPECT_EQ(fontDesignFromName(QStringLiteral("Rounded")), FontDesign::Default);
    EXPECT_EQ(fontDesignFromName(QString()), FontDesign::Default);
    EXPECT_EQ(fontDesignFromName(QStringLiteral("serif")), FontDesign::Serif);
}

TEST_F(FontManagerTest, ContentSizeCategoriesSetTheirFactor)
{
    // Unknown comes right after 1.16, so its 1.0 has to be set and cannot be a value left
    // standing.
    const std::pair<ContentSizeCategory, double> cases[] = {
        {ContentSizeCategory::ExtraSmall, 0.94}, {ContentSizeCategory::Large, 1.0},
        {ContentSizeCategory::ExtraExtraExtraLarge, 1.06}, {ContentSizeCategory::AccessibilityMedium, 1.08},
        {ContentSizeCategory::AccessibilityExtraExtraExtraLarge, 1.16}, {ContentSizeCategory::Unknown, 1.0},
    };
    for (const auto& [category, factor] : cases) {
        FontManager::shared().setFontFactor(category);
        EXPECT_DOUBLE_EQ(FontManager::shared().fontFactor(), factor);
    }
}

TEST_F(FontManagerTest, AppliedFontsFollowChangesOfTheManager)
{
    QLabel label(QStringLiteral("Hello"));
    // Called once; the label must follow both later changes without being given a font again.
    applyCustomFont(&label, TextStyle::Body);
    int changes = 0;
    // The label is the context object, so the connection ends with it. The reset in TearDown may
    // change the manager again, when the counter no longer exists.
    QObject::connect(&FontManager::shared(), &FontManager::changed, &label, [&changes] { ++changes; });
    const double before = label.font().pointSizeF();
    FontManager::shared().setFontFactor(1.5);
    // One change of the factor sends one signal, not one for each thing it affects.
    EXPECT_EQ(changes, 1);
    EXPECT_NEAR(label.font().pointSizeF(), before * 1.5, 1e-6);
    FontManager::shared().setFontDesign(FontDesign::Rounded);
    EXPECT_EQ(QFontInfo(label.font()).family(), QStringLiteral("Quicksand"));
}

TEST_F(FontManagerTest, StoredSettingsAreCopiedInAndFollowed)
{
    // Nothing stored: rounded, and "rounded" is stored.
    FontManager::shared().followStoredSettings();
    // The fixture had set Default, so Rounded can only come from following the settings.
    EXPECT_EQ(FontManager::shared().fontDesign(), FontDesign::Rounded);
    EXPECT_EQ(TypedSettings::instance().value(QStringLiteral("fontDesign")), QVariant(QStringLiteral("rounded")));
    EXPECT_DOUBLE_EQ(FontManager::shared().fontFactor(), 1.0);

    // No second call to followStoredSettings is needed: once followed, a change of the stored
    // factor reaches the manager at once.
    TypedSettings::instance().setValue(QStringLiteral("fontSizeFactor"), 1.1);
    EXPECT_DOUBLE_EQ(FontManager::shared().fontFactor(), 1.1);
    FontManager::shared().storeFontDesign(FontDesign::Serif);
    EXPECT_EQ(TypedSettings::instance().value(QStringLiteral("fontDesign")), QVariant(QStringLiteral("serif")));

    // A stored value that is not a text counts as nothing stored.
    TypedSettings::instance().setValue(QStringLiteral("fontDesign"), 3);
    FontManager::shared().followStoredSettings();
    EXPECT_EQ(FontManager::shared().fontDesign(), FontDesign::Rounded);
    // Following again reads the factor too: the 1.1 stored above is still in force.
    EXPECT_DOUBLE_EQ(FontManager::shared().fontFactor(), 1.1);
    // A text that is no known name gives Default, whereas a missing or non-text value gives
    // Rounded.
    TypedSettings::instance().setValue(QStringLiteral("fontDesign"), QStringLiteral("Monospaced"));
    EXPECT_EQ(FontManager::shared().fontDesign(), FontDesign::Default); // names are exact
}

} // namespace
