/*
 * Builds the button widgets inside small host windows, drives them with synthetic mouse, key and
 * hover events, and reads back colours, sizes, text and rendered pixels. Layout results are read
 * after the host is shown, because the layout gives the buttons their real width only then.
 * Animated values are polled until they reach their end, while the tooltip tests let real time
 * pass to cover the hover delay of one second. The font factor belongs to a shared FontManager, so
 * the test that raises it puts it back for those that follow.
 */
#include "Components/Base/RoundedBackground.h"
#include "Components/Buttons/PickerButton.h"
#include "Components/Buttons/TooltipPanel.h"
#include "Components/Buttons/VelButton.h"
#include "Components/Buttons/VelIconButton.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/TextColor.h"
#include "Style/Theme/Theme.h"
#include "Support.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ComponentTest;

namespace {

TEST(RoundedBackground, FillBorderAndShadow)
{
    // The shape fills x 10 to 90 and y 10 to 40 of a transparent 100 by 60 image. The margin
    // around it is there so that paint spilling over the edge can be measured: rows 5, 8 and 9 lie
    // above the shape, row 43 lies below it.
    auto paint = [](const RoundedBackground& bg) {
        QImage image(100, 60, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        bg.paint(p, QRectF(10, 10, 80, 30));
        return image;
    };
    // No background colour: the secondary background.
    const QImage plain = paint({std::nullopt, Qt::red, 4, 8, false, false});
    EXPECT_TRUE(near(plain.pixelColor(50, 25), Theme::customSecondaryBackground()));
    // A border that is not shown leaves the edge in the fill colour.
    EXPECT_TRUE(near(plain.pixelColor(50, 10), Theme::customSecondaryBackground(), 40));
    EXPECT_EQ(plain.pixelColor(50, 8).alpha(), 0);
    const QImage bordered = paint({QColor(Qt::white), Qt::red, 4, 8, true, false});
    EXPECT_TRUE(near(bordered.pixelColor(50, 10), Qt::red, 40));
    EXPECT_GT(bordered.pixelColor(50, 9).alpha(), 0); // half the line lies outside
    // Shadow only when asked, below the shape.
    EXPECT_EQ(plain.pixelColor(50, 43).alpha(), 0);
    // The line width is 0 and the border off, so whatever appears outside the rectangle can only
    // come from the shadow. It must be faint (alpha under 40) three rows below the bottom edge and
    // absent five rows above the top.
    const QImage shadowed = paint({QColor(Qt::white), Qt::red, 0, 8, false, true});
    EXPECT_GT(shadowed.pixelColor(50, 43).alpha(), 0);
    EXPECT_LT(shadowed.pixelColor(50, 43).alpha(), 40);
    EXPECT_EQ(shadowed.pixelColor(50, 5).alpha(), 0);
}

TEST(VelButton, StylesSizesPressAndAction)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    int clicks = 0;
    // The buttons are created without a parent. Adding them to the layout makes them children of
    // the host, which deletes them at the end of the test. The counter is captured by reference
    // and is a local of the same scope, so it has to be declared before the button that uses it.
    auto* primary = new VelButton(QStringLiteral("Continue"), std::nullopt, VelButtonStyle::primary,
                                  QStringLiteral("arrow.forward"), [&] { ++clicks; });
    auto* secondary = new VelButton(QStringLiteral("Later"), QStringLiteral("clock"), VelButtonStyle::secondary,
                                    std::nullopt, {});
    auto* destructive = new VelButton(QStringLiteral("Later"), QStringLiteral("clock"), VelButtonStyle::destructive,
                                      std::nullopt, {});
    layout->addWidget(primary);
    layout->addWidget(secondary);
    layout->addWidget(destructive);
    host.resize(320, 200);
    host.show();

    EXPECT_EQ(primary->width(), secondary->width()); // full width offered
    EXPECT_GT(primary->width(), primary->sizeHint().width());
    EXPECT_EQ(primary->backgroundColor(), Theme::underWhite(Theme::customAccent())); // under its white title
    EXPECT_EQ(primary->foregroundColor(), Theme::customBackground());
    EXPECT_EQ(primary->titleFont().weight(), QFont::Bold);
    EXPECT_EQ(secondary->backgroundColor(), Theme::customSecondaryBackground());
    EXPECT_EQ(secondary->titleFont().weight(), QFont::Medium);
    // Both have the same title and icon, so the style is the only thing that could tell the images
    // apart. Images compare equal only when their sizes match too, which the shared layout width
    // ensures.
    EXPECT_EQ(render(secondary), render(destructive)); // drawn the same
    const double line = QFontMetricsF(primary->titleFont()).height();
    // The height is one text line plus 24 points of padding. Font heights are fractional and
    // widget heights whole, hence the tolerance.
    EXPECT_NEAR(primary->height(), line + 24, 1.5);

    QTest::mousePress(primary, Qt::LeftButton);
    // The press effect is animated, so the scale and opacity are final only once the progress has
    // reached 1. The button must stay held during the wait, or the progress would run back towards
    // 0.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return primary->pressProgress() >= 1.0; }));
    EXPECT_NEAR(primary->labelScale(), 0.985, 1e-9);
    EXPECT_NEAR(primary->labelOpacity(), 0.8, 1e-9);
    QTest::mouseRelease(primary, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // The press has to fade out completely before the button is disabled, so that the 0.5 read
    // below comes from the disabled state alone and not from a leftover of the press.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return primary->pressProgress() <= 0.0; }));

    primary->setEnabled(false);
    EXPECT_NEAR(primary->labelOpacity(), 0.5, 1e-9);
    QTest::mouseClick(primary, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    primary->setEnabled(true);

    // The line height was measured at factor 1. With a line of 20, the enlarged button is about 20
    // * 1.5 + 24 = 54 high and must exceed 20 * 1.4 + 24 = 52; the gap absorbs rounding.
    FontManager::shared().setFontFactor(1.5);
    EXPECT_GT(primary->sizeHint().height(), line * 1.4 + 24);
    // The factor is shared by the whole process and must go back to 1 before other tests measure
    // fonts. The check above is an EXPECT, so this line runs even when that check fails.
    FontManager::shared().setFontFactor(1.0);
    screenshots(&host, QStringLiteral("VelButton"));
}

// Keyboard users reach every button with Tab and press it with Space; a click does not take the focus.
TEST(VelButton, TabReachesTheButtonsAndSpacePressesThem)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* field = new QLineEdit(&host);
    int continues = 0;
    int infos = 0;
    auto* button = new VelButton(QStringLiteral("Continue"), std::nullopt, VelButtonStyle::primary, std::nullopt,
                                 [&] { ++continues; });
    auto* icon = new VelIconButton(Qt::AlignLeft, IconButtonStyle::iconOnly, std::nullopt, false,
                                   std::optional<QString>(QStringLiteral("info.circle")), QStringLiteral("Info"),
                                   std::nullopt, [&] { ++infos; });
    layout->addWidget(field);
    layout->addWidget(button);
    layout->addWidget(icon);
    host.show();
    // Qt gives keyboard focus only to widgets of the active window, so without this the wait for
    // the field's focus would time out.
    QApplication::setActiveWindow(&host);
    field->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return field->hasFocus(); }));

    // The click must run the action and leave the focus in the field. The Tab below is sent to the
    // field and moves on from there, so a button that took the focus would upset the whole
    // sequence.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(continues, 1);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(continues, 2);
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_TRUE(icon->hasFocus());
    QTest::keyClick(icon, Qt::Key_Space);
    EXPECT_EQ(infos, 1);
}

// Each test gets a new fixture and so a fresh host. Buttons made with new take the host as parent
// and die with it, unless the test deletes them first.
class VelIconButtonTest : public testing::Test {
protected:
    QWidget host;
    void SetUp() override
    {
        host.resize(300, 120);
        // Away from the screen's origin, global and local coordinates differ, so a tooltip placed
        // in window coordinates would not pass the position check.
        host.move(40, 50);
    }
};

TEST_F(VelIconButtonTest, IconOnlyOpensTheTooltipAfterOneSecondOfHover)
{
    int actions = 0;
    auto* button = new VelIconButton(Qt::AlignLeft, IconButtonStyle::iconOnly, QStringLiteral("Adds a task to Today"),
                                     false, std::optional<QString>(QStringLiteral("plus")), QStringLiteral("New task"),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [&] { ++actions; }, &host);
    button->move(20, 20);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    EXPECT_EQ(button->size(), QSize(16 + 16, 16 + 8)); // icon frame plus padding, no title

    // Leaving before the second is up opens nothing.
    hover(button, true);
    // The pointer stays 300 ms and is gone for another 900, which makes 1200 ms since it entered.
    // A timer that kept running after the leave would have opened the tooltip by then.
    QTest::qWait(300);
    hover(button, false);
    QTest::qWait(900);
    EXPECT_EQ(button->tooltip(), nullptr);

    hover(button, true);
    QTest::qWait(500);
    EXPECT_EQ(button->tooltip(), nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return button->tooltip() != nullptr; }, 1500));
    TooltipPanel* panel = button->tooltip();
    EXPECT_EQ(panel->text(), QStringLiteral("New task"));
    // The expected text is built by Qt in the platform's own notation, so the comparison holds
    // where modifiers are shown as symbols as well as where they are spelled out.
    EXPECT_EQ(panel->shortcutText(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N).toString(QKeySequence::NativeText));
    EXPECT_EQ(panel->width(), 184);
    // Left-aligned with the button, 8 points below its bottom edge.
    EXPECT_EQ(panel->pos(), button->mapToGlobal(QPoint(0, button->height())) + QPoint(0, 8));
    screenshots(panel, QStringLiteral("VelIconButtonTooltip"));
    screenshots(&host, QStringLiteral("VelIconButton"));

    // Pressing closes the tooltip before the action runs.
    QPointer<TooltipPanel> watched = panel;
    // A QPointer turns null when its object is destroyed, not when it is merely hidden. There is
    // no wait between the click and the check, so the panel has to be deleted during the click
    // itself. The raw panel pointer must not be used after this line.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(watched.isNull());
}

// A window opened in front (the settings) takes the pointer's place: the tooltip goes,
// and a hover that was waiting opens none over it.
TEST_F(VelIconButtonTest, TheTooltipGoesWhenAnotherWindowComesToTheFront)
{
    auto* button = new VelIconButton(Qt::AlignLeft, IconButtonStyle::iconOnly, std::nullopt, false,
                                     std::optional<QString>(QStringLiteral("gearshape.fill")),
                                     QStringLiteral("Open settings"), std::nullopt, {}, &host);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    hover(button, true);
    // The default limit of this wait has to be longer than the one-second hover delay.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return button->tooltip() != nullptr; }));
    QPointer<TooltipPanel> panel = button->tooltip();

    QWidget front;
    front.resize(200, 100);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    EXPECT_TRUE(panel.isNull());
    // The button still counts as hovered, so the panel was closed by the change of active window
    // and not by a leave event.
    EXPECT_TRUE(button->isHovering()) << "no leave came, as under a window opened over the pointer";
}

TEST_F(VelIconButtonTest, TooltipNeverOutlivesItsButton)
{
    auto* button = new VelIconButton(Qt::AlignLeft, IconButtonStyle::iconOnly, std::nullopt, false,
                                     std::optional<QString>(QStringLiteral("xmark")), QStringLiteral("Close"),
                                     std::nullopt, {}, &host);
    host.show();
    // Opens the panel directly, without the hover delay, so the test depends on no timer.
    button->openTooltip();
    QPointer<TooltipPanel> panel = button->tooltip();
    ASSERT_FALSE(panel.isNull());
    EXPECT_TRUE(panel->shortcutText().isEmpty());
    button->hide();
    EXPECT_TRUE(panel.isNull());

    button->show();
    button->openTooltip();
    // The first panel is gone, so the guard has to be pointed at the new one before the second way
    // of losing the button, its deletion, is tried.
    panel = button->tooltip();
    ASSERT_FALSE(panel.isNull());
    // Deleting a child takes it out of its parent's list, so the host does not delete it a second
    // time. From here on only the guard may be read.
    delete button;
    EXPECT_TRUE(panel.isNull());
}

TEST_F(VelIconButtonTest, DisabledButtonsIgnoreClicksAndShortcuts)
{
    int actions = 0;
    auto* button = new VelIconButton(Qt::AlignLeft, IconButtonStyle::iconText, std::nullopt, true,
                                     std::optional<QString>(QStringLiteral("plus")), QStringLiteral("Add"),
                                     QKeySequence(Qt::CTRL | Qt::Key_N), [&] { ++actions; }, &host);
    host.show();
    QTest::mouseClick(button, Qt::LeftButton);
    // Emitting the signal by hand goes around the shortcut's own enabled state. The action stays
    // uncalled only if the button checks for itself that it is enabled.
    button->shortcutObject()->activated();
    EXPECT_EQ(actions, 0);
    EXPECT_NEAR(button->labelOpacity(), 0.5, 1e-9);

    auto* enabled = new VelIconButton(Qt::AlignLeft, IconButtonStyle::iconText, std::nullopt, false,
                                      std::optional<QString>(QStringLiteral("plus")), QStringLiteral("Add"),
                                      QKeySequence(Qt::CTRL | Qt::Key_M), [&] { ++actions; }, &host);
    // The counterpart to the case above: the same emission on an enabled button does reach the
    // action, so the zero there was not due to a missing connection.
    enabled->shortcutObject()->activated();
    EXPECT_EQ(actions, 1);
    enabled->setEnabled(false); // disabling later disables the shortcut too
    EXPECT_FALSE(enabled->shortcutObject()->isEnabled());
    enabled->shortcutObject()->activated();
    EXPECT_EQ(actions, 1);
}

TEST_F(VelIconButtonTest, TitlePlacementByStyleAndAlignment)
{
    struct Case {
        Qt::Alignment alignment;
        IconButtonStyle style;
        bool hovering;
        bool titleShown;
    };
    // The rows pin one rule. A title needs a left or right alignment, and a centred button shows
    // none in either style that can have one. Given that, iconText shows it at once, expandable
    // only while hovered, and iconOnly not even then. A vertical flag such as AlignBottom makes no
    // difference.
    const Case cases[] = {
        {Qt::AlignLeft, IconButtonStyle::iconText, false, true},
        {Qt::AlignRight | Qt::AlignBottom, IconButtonStyle::iconText, false, true},
        {Qt::AlignCenter, IconButtonStyle::iconText, false, false},
        {Qt::AlignLeft, IconButtonStyle::expandable, false, false},
        {Qt::AlignLeft, IconButtonStyle::expandable, true, true},
        {Qt::AlignCenter, IconButtonStyle::expandable, true, false},
        {Qt::AlignLeft, IconButtonStyle::iconOnly, true, false},
    };
    host.show();
    for (const Case& c : cases) {
        VelIconButton button(c.alignment, c.style, std::nullopt, false,
                             std::optional<QString>(QStringLiteral("sidebar")), QStringLiteral("Sidebar"),
                             std::nullopt, {}, &host);
        button.show();
        // Measured before the hover, as the width of an expandable button depends on it.
        const int narrow = button.sizeHint().width();
        hover(&button, c.hovering);
        EXPECT_EQ(button.titleShown(), c.titleShown) << int(c.alignment) << " " << int(c.style);
        if (c.style == IconButtonStyle::expandable && c.titleShown) {
            EXPECT_GT(button.sizeHint().width(), narrow); // grows to icon, 4 points, title
        }
        if (c.style != IconButtonStyle::iconOnly) {
            // Longer than the one-second delay, so a tooltip that was wrongly scheduled would be
            // open by now. Six of the seven rows wait here, which adds more than six seconds to
            // the test.
            QTest::qWait(1100);
            EXPECT_EQ(button.tooltip(), nullptr);
        }
    }
    // An image icon keeps its 17-point frame.
    QPixmap image(40, 20);
    image.fill(Qt::red);
    VelIconButton imageButton(Qt::AlignLeft, IconButtonStyle::iconOnly, std::nullopt, false,
                              std::optional<QPixmap>(image), QStringLiteral("Image"), std::nullopt, {}, &host);
    EXPECT_FALSE(imageButton.isSystemIcon());
    // The 40 by 20 pixmap does not set the size: 17 + 16 = 33 wide and 17 + 8 = 25 high, one point
    // more each way than with a symbol icon.
    EXPECT_EQ(imageButton.sizeHint(), QSize(17 + 16, 17 + 8));
}

TEST(PickerButton, ColoursLayoutSelectionAndClick)
{
    // On the floating lists' own dark fill, where the rows stand in the app.
    QWidget host;
    auto* hostLayout = new QVBoxLayout(&host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QWidget(&host);
    QPalette overlay = list->palette();
    // The list gets its own window colour and paints it, and the host's layout has no margins, so
    // the dark fill lies behind the rows up to the edge of the window.
    overlay.setColor(QPalette::Window, Theme::overlayBackground());
    list->setPalette(overlay);
    list->setAutoFillBackground(true);
    hostLayout->addWidget(list);
    auto* layout = new QVBoxLayout(list);
    QPixmap icon(24, 24);
    icon.fill(Qt::black);
    int clicks = 0;
    auto* plain = new PickerButton(VelButtonStyle::secondary, std::nullopt, Qt::blue, QStringLiteral("Day"),
                                   std::nullopt, std::nullopt, false, [&] { ++clicks; });
    auto* withIcon = new PickerButton(VelButtonStyle::primary, icon, Qt::blue, QStringLiteral("Week"),
                                      QStringLiteral("⌘2"), QStringLiteral("Seven days side by side"), true, {});
    auto* destructive = new PickerButton(VelButtonStyle::destructive, icon, Qt::blue, QStringLiteral("Delete"),
                                         std::nullopt, std::nullopt, false, {});
    layout->addWidget(plain);
    layout->addWidget(withIcon);
    layout->addWidget(destructive);
    host.resize(320, 200);
    host.show();

    EXPECT_EQ(plain->titleColor(), Theme::readableOn(Theme::customGray(), true)) << "the grey that reads on the dark list";
    // White on the dark floating lists; on a surface of the scheme, whichever reads on it.
    EXPECT_EQ(withIcon->titleColor(), QColor(Qt::white));
    // The mark is set on the host, two levels above the button, and the loop changes only the
    // host's palette while the list keeps its dark one. The title can follow only if the button
    // finds the marked ancestor and judges by that widget's window colour.
    host.setProperty(kSchemeSurfaceProperty, true);
    for (const auto& [window, title] : {std::pair{QColor(0xEF, 0xEF, 0xEF), QColor(Qt::black)},
                                        std::pair{QColor(0x1E, 0x1E, 0x1E), QColor(Qt::white)}}) {
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, window);
        host.setPalette(palette);
        EXPECT_EQ(withIcon->titleColor(), title) << window.name().toStdString();
    }
    // An invalid QVariant removes a dynamic property. Mark and palette must both be undone here,
    // because the colours expected below are those for an unmarked dark list.
    host.setProperty(kSchemeSurfaceProperty, QVariant());
    host.setPalette(QPalette());
    // Off the scheme's surfaces, on a dark floating list: the red that reads there.
    EXPECT_EQ(destructive->titleColor(), Theme::readableOn(Theme::customRed(), true));
    EXPECT_EQ(destructive->effectiveIconColor(), Theme::readableOn(Theme::customRed(), true));
    // The icon colour passed in is used as it is, except by the destructive style, which was also
    // given blue and yet shows its red.
    EXPECT_EQ(withIcon->effectiveIconColor(), QColor(Qt::blue));
    EXPECT_DOUBLE_EQ(plain->titleRect().left(), 12);
    // Left padding 12, icon 12 and gap 8 put the title at 32. Without an icon it starts right at
    // the padding. The 24-pixel pixmap is scaled down to the 12-point frame.
    EXPECT_DOUBLE_EQ(withIcon->titleRect().left(), 12 + 12 + 8);
    EXPECT_EQ(withIcon->iconRect().size(), QSizeF(12, 12));
    EXPECT_EQ(plain->width(), withIcon->width()); // fills the offered width

    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    plain->setSelected(true);
    // The wait has to end well inside the 250 ms of the animation. A longer one could find the
    // progress already at 1.
    QTest::qWait(120);
    EXPECT_GT(plain->checkProgress(), 0.0);
    EXPECT_LT(plain->checkProgress(), 1.0); // grows in over a quarter second
    ASSERT_TRUE(TestSupport::waitUntil([&] { return plain->checkProgress() >= 1.0; }));
    hover(destructive, true);
    EXPECT_TRUE(destructive->isHovering());
    // The description wraps in a narrow row; the title stays on one line.
    EXPECT_GT(withIcon->heightForWidth(120), withIcon->heightForWidth(400));
    screenshots(&host, QStringLiteral("PickerButton"));
}

} // namespace
