// Animated changes and the alert sheet over its window.
#include "Components/Alert/AlertView.h"
#include "Components/Buttons/TooltipPanel.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/ClearButton/ClearButton.h"
#include "Components/Controls/AnimatedSwitch.h"
#include "Components/Pickers/Pickers.h"
#include "Style/Animation/Tween.h"
#include "Style/Theme/Theme.h"
#include "Support.h"
#include "Support/TestEnvironment.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace ComponentTest;

namespace {

// Moves a running tween to half its time; the value drawn then lies between its ends.
void stepToHalf(Tween* tween)
{
    // Setting the current time by hand makes the value independent of the event loop's speed. A
    // failed ASSERT returns from this helper alone, so the calling test still runs its own checks.
    ASSERT_TRUE(tween->isRunning());
    tween->animation()->setCurrentTime(tween->animation()->duration() / 2);
}

// Each control goes through the same round: trigger the change, put its tween at half time, and
// check that the value drawn is at neither end. A control that jumped would have no running tween
// and would fail in stepToHalf.
TEST(Motion, HoverTintSwitchTrackSwatchRingAndClearTintEaseInsteadOfJumping)
{
    // The host lives on the stack and is the parent of the four controls, so Qt deletes them with
    // it and the plain new needs no delete.
    QWidget host;
    host.resize(300, 200);
    auto* icon = new VelIconButton(Qt::AlignLeft, IconButtonStyle::iconOnly, std::nullopt, false,
                                   std::optional<QString>(QStringLiteral("plus")), QStringLiteral("Add"), std::nullopt,
                                   {}, &host);
    auto* toggle = new AnimatedSwitch(false, {}, &host);
    toggle->move(100, 0);
    auto* swatch = new ListColorButton(QStringLiteral("3E95FF"), QString(), {}, &host);
    swatch->move(150, 0);
    auto* clear = new ClearButtonView(arch::Store<ClearButton>(ClearButton::State{}), &host);
    clear->move(0, 100);
    host.show();

    hover(icon, true);
    stepToHalf(icon->hoverTint());
    // The bounds stay clear of the resting tint and of the final alpha of 0.25, yet are wide
    // enough for an easing curve that is not exactly halfway at half time.
    EXPECT_GT(icon->hoverTintColor().alphaF(), 0.02);
    EXPECT_LT(icon->hoverTintColor().alphaF(), 0.23);
    // Setting the time to the full duration puts the tween on its end value at once, without
    // waiting for it to play.
    icon->hoverTint()->animation()->setCurrentTime(icon->hoverTint()->animation()->duration());
    EXPECT_NEAR(icon->hoverTintColor().alphaF(), 0.25, 0.01);

    // The off colour has to be read before the click, because the track starts leaving it once the
    // tween runs.
    const QColor off = toggle->shownTrackColor();
    QTest::mouseClick(toggle, Qt::LeftButton);
    stepToHalf(toggle->trackProgress());
    const QColor middle = toggle->shownTrackColor();
    EXPECT_NE(middle, off);
    EXPECT_NE(middle, Theme::customAccent());
    toggle->trackProgress()->animation()->setCurrentTime(toggle->trackProgress()->animation()->duration());
    EXPECT_TRUE(near(toggle->shownTrackColor(), Theme::customAccent(), 2));

    hover(swatch, true);
    stepToHalf(swatch->ring());
    EXPECT_GT(swatch->shownRingOpacity(), 0.05);
    EXPECT_LT(swatch->shownRingOpacity(), 0.45);

    // The resting colour is kept from before the hover. Halfway, the drawn colour must differ both
    // from it and from backgroundColor(), which ignores the tween's progress.
    const QColor rest = clear->shownBackgroundColor();
    hover(clear, true);
    stepToHalf(clear->tint());
    EXPECT_NE(clear->shownBackgroundColor(), rest);
    EXPECT_NE(clear->shownBackgroundColor(), clear->backgroundColor());
}

// gtest builds a new fixture for each test, so every test starts with its own shown window and a
// cancel count of zero.
class AlertSheetTest : public testing::Test {
protected:
    QWidget window;
    // Kept in the fixture so that a cancel callback can capture this and outlive the statement
    // that created the alert.
    int cancels = 0;
    void SetUp() override
    {
        window.resize(600, 480);
        window.show();
    }
    // The search is repeated on each call instead of keeping a pointer, so the result becomes null
    // once the dimmer is gone. The waits at the end of the tests depend on that.
    SheetDimmer* dimmer() const { return window.findChild<SheetDimmer*>(); }
};

TEST_F(AlertSheetTest, DimsItsWindowCastsAShadowAndHasAnEdge)
{
    auto* alert = new AlertView(QStringLiteral("Delete Section?"), QStringLiteral("The section tasks will also be deleted."),
                                AlertAction{QStringLiteral("Delete"), AlertActionStyle::destructive, {}});
    // QPointer turns null when the dialog is deleted, so it can be tested after the sheet closes.
    QPointer<QDialog> dialog = AlertView::present(alert, &window);
    // A screen reader names the sheet by its question.
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Delete Section?"));
    ASSERT_NE(dimmer(), nullptr);
    EXPECT_TRUE(dimmer()->isVisible());
    // A child's geometry is in its parent's coordinates, so equality with the window's rect means
    // the dimmer covers the window from corner to corner.
    EXPECT_EQ(dimmer()->geometry(), window.rect());
    // Centred over the window.
    const QPoint centre = window.mapToGlobal(window.rect().center());
    // Two pixels of slack absorb the rounding of QRect::center() for even and odd widths.
    EXPECT_NEAR(dialog->geometry().center().x(), centre.x(), 2);
    const QImage dimmed = render(dimmer());
    EXPECT_TRUE(near(dimmed.pixelColor(5, 5), SheetDimmer::dimColor(), 3));
    // The shadow lies just below the sheet, darker than the plain dimming.
    const QRectF sheet = dimmer()->sheetRect();
    // The sample is taken 6 points under the middle of the bottom edge, while the one at (5, 5)
    // lies far from the sheet and shows the dimming alone.
    const QColor shadow = dimmed.pixelColor(int(sheet.center().x()), int(sheet.bottom() + 6));
    EXPECT_GT(shadow.alpha(), SheetDimmer::dimColor().alpha() + 20);
    // The sheet's own 1-point edge.
    const QImage drawn = render(alert);
    // Column 0 is the edge and column 4 the inside; half the height keeps both away from the
    // corners.
    EXPECT_NE(drawn.pixelColor(0, alert->height() / 2), drawn.pixelColor(4, alert->height() / 2));
    screenshots(&window, QStringLiteral("AlertSheetOverWindow"));

    dialog->reject();
    // The dimmer may outlast reject() for a while, so its removal is polled for instead of checked
    // at once.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dimmer() == nullptr; }));
}

// Tab reaches both buttons; Space presses the focused one.
TEST_F(AlertSheetTest, TabReachesTheButtonsAndSpacePressesTheFocusedOne)
{
    int deletes = 0;
    auto* alert = new AlertView(QStringLiteral("Delete Section?"), std::nullopt,
                                AlertAction{QStringLiteral("Delete"), AlertActionStyle::destructive, [&] { ++deletes; }});
    QPointer<QDialog> dialog = AlertView::present(alert, &window);
    // The policy is a set of bits, so it is masked: Qt::StrongFocus, for example, contains
    // TabFocus without being equal to it.
    EXPECT_NE(alert->cancelButton()->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_NE(alert->actionButton()->focusPolicy() & Qt::TabFocus, 0);
    alert->actionButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(alert->actionButton(), Qt::Key_Space);
    EXPECT_EQ(deletes, 1);
    // The action may already have closed the sheet and cleared the pointer. Either way, the dimmer
    // must be gone afterwards.
    if (dialog)
        dialog->reject();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dimmer() == nullptr; }));
}

// With a cancel handler, Escape calls it and leaves the sheet open; without one, Escape closes the
// sheet.
TEST_F(AlertSheetTest, EscapeRunsCancel)
{
    auto* alert = new AlertView(QStringLiteral("Delete"), std::nullopt,
                                AlertAction{QStringLiteral("Delete"), AlertActionStyle::destructive, {}},
                                [this] { ++cancels; });
    QPointer<QDialog> dialog = AlertView::present(alert, &window);
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(dialog && dialog->isVisible()); // onCancel decides

    auto* plain = new AlertView(QStringLiteral("Delete"), std::nullopt,
                                AlertAction{QStringLiteral("Delete"), AlertActionStyle::destructive, {}});
    QPointer<QDialog> closing = AlertView::present(plain, &window);
    QTest::keyClick(plain, Qt::Key_Escape);
    // A null pointer means the dialog was destroyed, not merely hidden.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return closing.isNull(); }));
    // The first sheet is still open, since its handler only counted, so it is closed here before
    // the fixture's window goes.
    dialog->reject();
}

TEST_F(AlertSheetTest, ScreenWithTheSheetAndATooltip)
{
    // The whole screen with both open: on a real X display (xcb, no
    // compositor) this is how the sheet and the tooltip are seen.
    auto* button = new VelIconButton(Qt::AlignLeft, IconButtonStyle::iconOnly, QStringLiteral("Adds a task"), false,
                                     std::optional<QString>(QStringLiteral("plus")), QStringLiteral("New task"),
                                     std::nullopt, {}, &window);
    button->move(20, 20);
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* alert = new AlertView(QStringLiteral("Delete Section?"), QStringLiteral("The section tasks will also be deleted."),
                                AlertAction{QStringLiteral("Delete"), AlertActionStyle::destructive, {}});
    QPointer<QDialog> dialog = AlertView::present(alert, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Opened after the sheet: a window coming to the front closes the tooltips under it.
    button->openTooltip();
    ASSERT_TRUE(button->tooltip());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->tooltip()));
    const QString dir = qEnvironmentVariable("VELBIN_SCREENSHOT_DIR");
    // The picture is taken only when a folder is set and the platform is xcb; elsewhere the test
    // still checks that sheet and tooltip open together.
    if (!dir.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The X server draws what was exposed in its own time: wait until the
        // sheet's surface shows in a grab of the screen.
        QPixmap screen;
        const QPoint centre = dialog->geometry().center();
        // The grab is kept outside the lambda so that the last one taken can be saved. The wait's
        // result is not asserted, so a slow screen does not fail the test.
        TestSupport::waitUntil([&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0);
            return near(screen.toImage().pixelColor(centre), Theme::customSecondaryBackground(), 8);
        });
        screen.save(dir + QStringLiteral("/ScreenWithSheetAndTooltip-x11.png"));
    }
    EXPECT_EQ(dimmer()->geometry(), window.rect());
    dialog->reject();
}

TEST(TooltipPanel, TheMaskKeepsTheCornersRounded)
{
    // With a size of 184 by 40 the last pixel is (183, 39), so the first two points are opposite
    // corners.
    const QRegion mask = TooltipPanel::roundedMask(QSize(184, 40));
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(183, 39)));
    EXPECT_TRUE(mask.contains(QPoint(92, 20)));
    // The middle of the top row belongs to the mask, which shows that only the corners are cut and
    // not the whole edge.
    EXPECT_TRUE(mask.contains(QPoint(92, 0)));
}

} // namespace
