/*
 * Drives the app's widgets with synthetic clicks, keys and hover events and checks what their
 * accessors and callbacks then say. A typical test builds widgets in a local host, shows it, acts
 * on it and reads colours, rectangles, texts or scales, while callbacks write into local counters
 * and lists. Many tests also hand the widget to screenshots(), which renders it in several looks
 * and checks that its text is readable. The appearance and the application palette are shared by
 * the whole process, so tests that change them put them back.
 */
#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Components/Alert/AlertView.h"
#include "Components/Alert/RecurringEventDeletionView.h"
#include "Components/Animation/AnimationView.h"
#include "Components/Controls/AnimatedSwitch.h"
#include "Components/Controls/CheckBox.h"
#include "Components/Controls/TickedSlider.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorField.h"
#include "Components/Editor/EditorTextField.h"
#include "Components/Editor/FocusBinding.h"
#include "Components/Editor/ResponseStatusSelector.h"
#include "Components/Errors/ErrorMessageView.h"
#include "Components/Lists/DragDestinationIndicator.h"
#include "Components/Lists/ListRow.h"
#include "Components/Pickers/Pickers.h"
#include "Components/Web/WebView.h"
#include "Components/Buttons/VelIconButton.h"
#include "Style/Icons/IconManager.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"
#include "Support.h"
#include "Support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QVariantAnimation>
#include <QTest>
#include <QVBoxLayout>

#include <VelCore/DesignSystem/VelCoreAssets.h>

#include <gtest/gtest.h>

using namespace ComponentTest;

namespace {

// A click changes the switch and calls the callback; setOn() changes it silently, so an owner can
// write a reported value back without being called again.
TEST(AnimatedSwitch, ClicksFlipAndReportAndTheOwnerValueIsFollowed)
{
    // Declared before the host, so it outlives the switch whose callback writes into it.
    QList<bool> reported;
    QWidget host;
    auto* toggle = new AnimatedSwitch(false, [&](bool on) { reported << on; }, &host);
    toggle->move(10, 10);
    host.resize(60, 40);
    host.show();
    EXPECT_EQ(toggle->size(), QSize(18, 11));
    EXPECT_DOUBLE_EQ(toggle->knobRect().left(), 1); // 1 point from the left end
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Read with no wait after the click, so knobRect() has to give the knob's end place at once:
    // 18 wide less 1 is 17.
    EXPECT_DOUBLE_EQ(toggle->knobRect().right(), 17); // 1 point from the right end
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(reported, (QList<bool>{true, false}));
    EXPECT_FALSE(toggle->isOn());

    toggle->setOn(true); // the owner's new value
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(toggle->trackColor(), Theme::customAccent());
    EXPECT_EQ(reported.size(), 2); // not reported back
    hover(toggle, true);
    EXPECT_NEAR(toggle->trackColor().alphaF(), 0.75, 0.01);
    toggle->setOn(false);
    // Off, the track has an alpha of 0.3, and the hover, still on from above, multiplies it by
    // 0.75, which gives 0.225.
    EXPECT_NEAR(toggle->trackColor().alphaF(), 0.3 * 0.75, 0.01);
    // Runs the event loop for 350 ms, so a knob still on its way has time to arrive before the
    // pictures are taken.
    QTest::qWait(350);
    screenshots(&host, QStringLiteral("AnimatedSwitch"));
}

TEST(DragDestinationIndicator, AccentLineWithRing)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    // The pixel positions below count on the marker filling the host; the layout's default margins
    // would narrow it and shift them.
    column->setContentsMargins(0, 0, 0, 0);
    auto* marker = new DragDestinationIndicator;
    column->addWidget(marker);
    host.resize(200, 8);
    host.show();
    EXPECT_EQ(marker->width(), 200);
    const QImage image = render(marker);
    EXPECT_TRUE(near(image.pixelColor(150, 4), Theme::customAccent(), 10)); // the 2-point line
    // render() starts from a transparent image, so alpha 0 means that the marker painted nothing
    // this far above its line.
    EXPECT_EQ(image.pixelColor(150, 1).alpha(), 0);
    // The tolerances of 30 here and 80 below are far wider than the line's 10, as in so small a
    // ring antialiasing mixes neighbouring colours into a pixel.
    EXPECT_TRUE(near(image.pixelColor(4, 4), Theme::customSidebarBackground(), 30)); // the hole
    EXPECT_TRUE(near(image.pixelColor(4, 0), Theme::customAccent(), 80));  // ring top, 3 above the line
    screenshots(&host, QStringLiteral("DragDestinationIndicator"));
}

// The raw texts follow no one pattern, so a lookup must match them exactly. "Project" is found and
// "project" is not; "Start time" is found, while the enumerator's own spelling startTime is not.
TEST(EditorField, RawTexts)
{
    EXPECT_EQ(rawValue(EditorField::calendarSelection), QStringLiteral("Event calendar"));
    EXPECT_EQ(rawValue(EditorField::projectSelection), QStringLiteral("Project"));
    EXPECT_EQ(rawValue(EditorField::notes), QStringLiteral("notes"));
    EXPECT_EQ(editorFieldFromRaw(QStringLiteral("Project")), EditorField::projectSelection);
    EXPECT_FALSE(editorFieldFromRaw(QStringLiteral("project")).has_value());
    EXPECT_FALSE(editorFieldFromRaw(QStringLiteral("startTime")).has_value());
    EXPECT_EQ(editorFieldFromRaw(QStringLiteral("Start time")), EditorField::startTime);
}

// Each test gets a fresh host, binding and counters. The fields from make() share the one binding,
// so a test moves the focus look from field to field by setting it to another field's key.
class EditorTextFieldTest : public testing::Test {
protected:
    QWidget host;
    FocusBinding focus;
    // The initialiser uses host, so host has to stay declared above it.
    QVBoxLayout* column = new QVBoxLayout(&host);
    int submits = 0;
    int clears = 0;

    // Key is the text that the binding holds while this field has the focus, so it must differ
    // between the fields of one test.
    EditorTextField* make(const QString& key, const QString& text, bool clearButton = true,
                          TextFieldState state = TextFieldState::normal)
    {
        EditorTextField::Options o;
        o.clearButton = clearButton;
        o.field = key;
        o.focusState = &focus;
        o.icon = QStringLiteral("link");
        o.lineLimit = 3;
        o.placeholder = QStringLiteral("Add link");
        o.text = text;
        o.textFieldState = state;
        // Only counts and leaves the text alone, which lets a test see that the field does not
        // empty itself.
        o.onClear = [this] { ++clears; };
        o.onSubmit = [this] { ++submits; };
        auto* field = new EditorTextField(o);
        // The layout is installed on host, so the host becomes the field's parent and deletes it.
        column->addWidget(field);
        return field;
    }
    void SetUp() override { host.resize(300, 300); }
};

TEST_F(EditorTextFieldTest, ClearGlyphFrameAndIconFollowTextHoverAndFocus)
{
    // One field for each condition: nothing to clear, something to clear, text but no clear
    // button, and an error. Their keys differ because they share the binding.
    auto* empty = make(rawValue(EditorField::link), QString());
    auto* filled = make(rawValue(EditorField::location), QStringLiteral("Room 4"));
    auto* noClear = make(rawValue(EditorField::title), QStringLiteral("Title"), false);
    auto* error = make(rawValue(EditorField::startTime), QStringLiteral("25:99"), false, TextFieldState::error);
    host.show();

    hover(empty, true);
    // A hover alone is not enough for the glyph: with no text there is nothing to clear, and only
    // the border appears.
    EXPECT_FALSE(empty->clearGlyphVisible());
    EXPECT_EQ(empty->iconColor(), Theme::customLightGray());
    EXPECT_TRUE(empty->drawsBorder());
    EXPECT_DOUBLE_EQ(empty->borderWidth(), 1.0);

    EXPECT_FALSE(filled->clearGlyphVisible());
    hover(filled, true);
    EXPECT_TRUE(filled->clearGlyphVisible());
    // Text alone turns the icon from light grey to neutral; the empty field above was hovered too
    // and kept the light grey.
    EXPECT_EQ(filled->iconColor(), Theme::neutral());
    QTest::mouseClick(filled, Qt::LeftButton, {}, filled->clearGlyphRect().center().toPoint());
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(filled->text(), QStringLiteral("Room 4")); // emptying is the caller's business
    hover(filled, false);
    EXPECT_FALSE(filled->clearGlyphVisible());

    hover(noClear, true);
    EXPECT_FALSE(noClear->clearGlyphVisible());

    // This field was never hovered, so the error state draws the border by itself, and thicker:
    // 1.2 against the 1.0 of a hovered normal field.
    EXPECT_TRUE(error->drawsBorder());
    EXPECT_DOUBLE_EQ(error->borderWidth(), 1.2);
    EXPECT_EQ(error->borderColor(), Theme::customRed());
    screenshots(&host, QStringLiteral("EditorTextField"));

    // Focus from the caller: fill, no border while hovered, clear glyph shown.
    focus.setValue(rawValue(EditorField::location));
    // A platform may refuse to activate the window, and then the input never gets the keyboard
    // focus; the wait accepts that too. The fill is still expected, so it has to follow the
    // binding and not the keyboard focus.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return filled->input()->hasFocus() || !host.isActiveWindow(); }));
    EXPECT_TRUE(filled->drawsFocusFill());
    hover(filled, true);
    EXPECT_FALSE(filled->drawsBorder());
    EXPECT_TRUE(filled->clearGlyphVisible());
    focus.setValue(rawValue(EditorField::startTime));
    // Checked with no wait, so both fields must react within setValue(): the old one drops its
    // fill and the one whose key now matches takes it.
    EXPECT_FALSE(filled->drawsFocusFill());
    EXPECT_TRUE(error->drawsFocusFill());
    EXPECT_TRUE(error->drawsBorder()); // error look stays under the fill
    screenshots(&host, QStringLiteral("EditorTextFieldFocused"));
}

// Covers the way from the widget to its owner: focus goes into the binding, typed text into
// textEdited, and Return into onSubmit.
TEST_F(EditorTextFieldTest, TypingWritesBackClickingFocusesAndReturnSubmits)
{
    auto* field = make(rawValue(EditorField::title), QString());
    QString edited;
    QObject::connect(field, &EditorTextField::textEdited, [&](const QString& t) { edited = t; });
    EXPECT_EQ(field->input()->accessibleName(), QStringLiteral("Add link")); // named by its placeholder
    host.show();
    host.activateWindow();
    field->input()->setFocus();
    // Delivers the pending activation and focus events; the key reaches the binding only once the
    // input really has the focus.
    QApplication::processEvents();
    EXPECT_EQ(focus.value(), QStringLiteral("title"));
    QTest::keyClicks(field->input(), QStringLiteral("Buy milk"));
    // The signal carries the whole text and not the last key, so after the final key it holds both
    // words.
    EXPECT_EQ(edited, QStringLiteral("Buy milk"));
    // The field allows three lines, yet Return must submit and not break the line.
    QTest::keyClick(field->input(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(field->text(), QStringLiteral("Buy milk")); // no newline, text kept
    field->setText(QStringLiteral("Caller's text"));
    EXPECT_EQ(field->text(), QStringLiteral("Caller's text"));
}

// The cap is lineLimit times 20, so 3 lines allow at most 60.
TEST_F(EditorTextFieldTest, TextEditorIsCappedAtTwentyPointsALine)
{
    EditorTextField::Options o;
    o.field = QStringLiteral("notes");
    o.focusState = &focus;
    o.icon = QStringLiteral("character.textbox");
    o.lineLimit = 3;
    o.placeholder = QStringLiteral("Notes");
    // Five lines against a limit of three, so the cap has to take effect; a shorter text could fit
    // under 60 without it.
    o.text = QStringLiteral("one\ntwo\nthree\nfour\nfive");
    auto* editor = new EditorTextEditor(o);
    column->addWidget(editor);
    host.show();
    EXPECT_LE(editor->input()->height(), 60);
    EXPECT_EQ(editor->height(), editor->input()->height() + 12); // 6 points all round
    EXPECT_FALSE(editor->clearGlyphVisible());
    editor->setText(QString());
    // With the text gone the icon fades to a quarter, the same alpha that EditorButton gives the
    // icon of a row without a value.
    EXPECT_DOUBLE_EQ(editor->iconOpacity(), 0.25);
    screenshots(&host, QStringLiteral("EditorTextEditor"));
}

TEST(EditorButton, ValuePlaceholderClearAndTap)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    int taps = 0, clears = 0;
    // With an empty value the row shows its label "Start date" as a placeholder, at a quarter of
    // the alpha, and has nothing to clear.
    auto* empty = new EditorButton(true, std::nullopt, false, QStringLiteral("calendar"), std::nullopt,
                                   QStringLiteral("Start date"), QString(), [&] { ++clears; }, [&] { ++taps; });
    auto* value = new EditorButton(true, QStringLiteral("Every week"), false, QStringLiteral("repeat"), std::nullopt,
                                   QStringLiteral("Recurrence"), QStringLiteral("Weekly"), [&] { ++clears; },
                                   [&] { ++taps; });
    // Differs from the other rows in three ways: the true third argument gives it the focus fill,
    // the icon has a colour of its own, and the clear action is empty.
    auto* noClear = new EditorButton(true, std::nullopt, true, QStringLiteral("tray.fill"), QColor(Qt::red),
                                     QStringLiteral("Project"), QStringLiteral("Inbox"), {}, [&] { ++taps; });
    column->addWidget(empty);
    column->addWidget(value);
    column->addWidget(noClear);
    host.resize(300, 200);
    host.show();

    EXPECT_EQ(empty->shownText(), QStringLiteral("Start date"));
    EXPECT_NEAR(empty->shownTextColor().alphaF(), 0.25, 0.01);
    EXPECT_NEAR(empty->iconColor().alphaF(), 0.25, 0.01);
    hover(empty, true);
    EXPECT_FALSE(empty->clearGlyphVisible());
    EXPECT_TRUE(empty->drawsBorder());

    EXPECT_FALSE(value->clearGlyphVisible());
    hover(value, true);
    EXPECT_TRUE(value->clearGlyphVisible());
    // The glyph lies inside the row, so its click must be kept from the row: clears goes to 1
    // while taps stays 0.
    QTest::mouseClick(value, Qt::LeftButton, {}, value->clearGlyphRect().center().toPoint());
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(taps, 0);
    // 20 from the left edge is well away from the glyph, so this click belongs to the row.
    QTest::mouseClick(value, Qt::LeftButton, {}, QPoint(20, value->height() / 2));
    EXPECT_EQ(taps, 1);

    EXPECT_EQ(noClear->iconColor(), QColor(Qt::red));
    EXPECT_TRUE(noClear->drawsFocusFill());
    hover(noClear, true);
    // The fill takes the place of the hover border, as it does in a focused EditorTextField
    // without an error.
    EXPECT_FALSE(noClear->drawsBorder());
    // The row is hovered and has a value, but without a clear action there is no glyph.
    EXPECT_FALSE(noClear->clearGlyphVisible());
    screenshots(&host, QStringLiteral("EditorButton"));
}

// From the keyboard: Tab reaches the row and then its clear glyph, a control of its
// own with a name; Space on the glyph clears, Return on the row taps it.
TEST(EditorButton, TheClearGlyphIsATabStopAfterItsRowAndSpaceClears)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    // Tab follows the order in which widgets are added to their window, so before, row and after
    // have to be created in this sequence.
    auto* before = new QLineEdit(&host);
    int taps = 0, clears = 0;
    auto* row = new EditorButton(true, std::nullopt, false, QStringLiteral("calendar"), std::nullopt,
                                 QStringLiteral("Date"), QStringLiteral("Tomorrow"), [&] { ++clears; }, [&] { ++taps; },
                                 &host);
    row->setFocusPolicy(Qt::StrongFocus);
    auto* after = new QLineEdit(&host);
    column->addWidget(before);
    column->addWidget(row);
    column->addWidget(after);
    host.resize(300, 160);
    host.show();
    // Keyboard focus exists only in an active window; without this wait the hasFocus() checks
    // below could fail by chance.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    EXPECT_FALSE(row->clearButton()->isVisible()) << "shown only with the row hovered or focused";

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(row->hasFocus());
    EXPECT_TRUE(row->clearGlyphVisible());
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_EQ(taps, 1);
    QTest::keyClick(row, Qt::Key_Tab);
    // An ASSERT, since the Space below is meant for the glyph and would say nothing if the focus
    // were elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), row->clearButton());
    EXPECT_EQ(row->clearButton()->accessibleName(), QStringLiteral("Clear Date"));
    EXPECT_TRUE(row->clearGlyphVisible());
    QTest::keyClick(row->clearButton(), Qt::Key_Space);
    EXPECT_EQ(clears, 1);
    // Still the one tap from Return: the Space on the glyph is not passed on to the row.
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(row->hasFocus()) << "the focus stays on the row it cleared";
    QTest::keyClick(row, Qt::Key_Tab);
    // The first Tab left the row, so the target is asked for anew; this second one moves on to the
    // next field, and the glyph hides once the focus has left the row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(row->clearButton()->isVisible());
}

// The switch is a Tab stop; Space flips it and an assistive tool reads a check box with its state.
TEST(AnimatedSwitch, SpaceFlipsAndToolsReadACheckedCheckBox)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* before = new QLineEdit(&host);
    QList<bool> reported;
    auto* toggle = new AnimatedSwitch(false, [&](bool on) { reported.append(on); }, &host);
    toggle->setAccessibleName(QStringLiteral("All Day"));
    column->addWidget(before);
    column->addWidget(toggle);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(toggle->hasFocus());
    // Qt keeps and deletes this interface, so the test must not. It is read again after each flip,
    // so its state has to come live from the switch.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::CheckBox);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("All Day"));
    EXPECT_FALSE(read->state().checked);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_EQ(reported, QList<bool>{true});
    EXPECT_TRUE(read->state().checked);
    ASSERT_TRUE(read->actionInterface());
    // An assistive tool flips the switch this way, without key or mouse; the callback must still
    // run, as the second entry shows.
    read->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(reported, (QList<bool>{true, false}));
    EXPECT_FALSE(toggle->isOn());
}

// On the settings card in either scheme the empty box is seen, and the checked one is the accent.
TEST(CheckBox, TheBoxStandsOutOnTheCardInEitherSchemeAndClicksAndSpaceFlipIt)
{
    CheckBox box;
    // No layout sizes the box, so it takes its own hint; render() works on a widget that was never
    // shown.
    box.resize(box.sizeHint());
    // The empty optional lifts the override of the scheme; the trace below calls that case light.
    for (const std::optional<Appearance> scheme : {std::optional<Appearance>(), std::optional(Appearance::dark)}) {
        VelCoreResources::setAppearance(scheme);
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(std::string(scheme ? "dark " : "light ") + (checked ? "checked" : "empty"));
            box.setChecked(checked);
            // Read inside the loop, because the card's colour changes with the scheme set above.
            const QColor card = Theme::customSecondaryBackground();
            const QImage shown = ComponentTest::render(&box);
            int contrast = 0;
            // The edge may fall on any of the first five pixels, so the strongest difference in
            // one channel counts. Each pixel is first laid over the card, since render() leaves
            // the background transparent: black at 40% on a white card becomes 153, a difference
            // of 102, well over 60.
            for (int x = 0; x < 5; ++x) {
                const QColor c = ComponentTest::blend(shown.pixelColor(x, box.height() / 2), card);
                contrast = std::max({contrast, std::abs(c.red() - card.red()), std::abs(c.green() - card.green()),
                                     std::abs(c.blue() - card.blue())});
            }
            EXPECT_GE(contrast, 60) << "the box's edge is lost on the card";
            // One right of and three above the centre of the box, a spot where the accent itself
            // must show and not the mark drawn on it.
            const QColor middle = shown.pixelColor(CheckBox::boxSize / 2 + 1, box.height() / 2 - 3);
            if (checked) {
                EXPECT_TRUE(ComponentTest::near(middle, Theme::customAccent(), 12)) << middle.name().toStdString();
            }
        }
    }
    // Only EXPECTs stand above, which do not leave the test, so a failed check cannot skip this
    // and leave the next tests in the dark scheme.
    VelCoreResources::setAppearance(std::nullopt);

    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* before = new QLineEdit(&host);
    auto* toggle = new CheckBox(QStringLiteral("Export all data to a file first"), &host);
    column->addWidget(before);
    column->addWidget(toggle);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(toggle->hasFocus());
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->isChecked());
    // Aims near the right end, far from the box, so the whole width has to react.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() - 4, toggle->height() / 2));
    EXPECT_FALSE(toggle->isChecked()) << "a click on the label flips it too";
}

TEST(EditorHeader, CloseButtonOnlyWithAnAction)
{
    int closes = 0;
    EditorHeader header(QStringLiteral("Pet Store"), [&] { ++closes; }, {});
    header.resize(300, 40);
    header.show();
    // An ASSERT, since the lines below use the pointer.
    ASSERT_NE(header.closeButton(), nullptr);
    EXPECT_EQ(header.closeButton()->buttonStyle(), IconButtonStyle::iconOnly);
    QTest::mouseClick(header.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(header.titleLabel()->text(), QStringLiteral("Pet Store"));
    screenshots(&header, QStringLiteral("EditorHeader"));
    // With an empty close action the header makes no button at all, even though the third argument
    // holds an action, so callers have to expect a null closeButton().
    EditorHeader bare(QStringLiteral("Title"), {}, [] {});
    EXPECT_EQ(bare.closeButton(), nullptr);
}

TEST(ListRow, SymbolTextPlaceholderAndDivider)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* full = new ListRow(false, QStringLiteral("3E95FF"), std::nullopt, QStringLiteral("calendar"),
                             SymbolIcons::pixmap(QStringLiteral("chevron.forward"), Qt::black, 14), true,
                             QStringLiteral("me@example.com"), std::nullopt);
    // Empty text brings up the placeholder, and "zz" cannot be read as a colour.
    auto* placeholder = new ListRow(true, QStringLiteral("zz"), QStringLiteral("ignored"), std::nullopt,
                                    std::nullopt, false, QString(), QStringLiteral("No name"));
    column->addWidget(full);
    column->addWidget(placeholder);
    host.resize(300, 100);
    host.show();
    EXPECT_EQ(full->symbolBox().size(), QSizeF(28, 28));
    // The text starts after the 28-wide symbol box and a gap of 16, at 44.
    EXPECT_DOUBLE_EQ(full->textPartRect().left(), 28 + 16);
    EXPECT_EQ(full->symbolColor(), QColor(0x3E, 0x95, 0xFF));
    EXPECT_TRUE(placeholder->showsPlaceholder());
    EXPECT_EQ(placeholder->shownText(), QStringLiteral("No name"));
    // These are channels out of 255, so the fallback has an alpha of 1 and such a symbol is next
    // to invisible.
    EXPECT_EQ(placeholder->symbolColor(), QColor(1, 1, 0, 1)); // unreadable hex: the fallback
    const QImage image = render(full);
    // The last pixel row holds the divider. x 100 lies right of 44, where the text part begins,
    // and x 10 lies within the symbol box.
    const QColor hairline = image.pixelColor(100, full->height() - 1);
    EXPECT_GT(hairline.alpha(), 0); // hairline under the text
    // near() compares alpha too, so the hairline's colour is rebuilt as opaque and only its hue
    // and brightness are judged.
    EXPECT_TRUE(near(QColor(hairline.red(), hairline.green(), hairline.blue()), Theme::customBorder(), 8));
    EXPECT_EQ(image.pixelColor(10, full->height() - 1).alpha(), 0); // not under the symbol
    screenshots(&host, QStringLiteral("ListRow"));
}

TEST(Pickers, IconGridSelectionAndClicks)
{
    // The test counts on the order of this list: star.fill has to be the second name, as cell 1 is
    // expected to be the selected one.
    QStringList thirteen = IconManager::icons().mid(0, 13);
    QStringList picked;
    IconPicker picker(thirteen, QStringLiteral("star.fill"), [&](const QString& n) { picked << n; });
    picker.resize(12 * 40, 80);
    picker.show();
    // The cast is unchecked and holds as long as the picker's own layout is a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(picker.layout());
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->verticalSpacing(), 4);
    int row = -1, col = -1, rs = 0, cs = 0;
    // Twelve cells make a row, so index 12 lands in row 12 / 12 = 1 and column 12 % 12 = 0.
    grid->getItemPosition(12, &row, &col, &rs, &cs);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 0); // the 13th starts the second row at the leading side
    ListIconButton* star = picker.cells().at(1);
    ListIconButton* heart = picker.cells().at(0);
    EXPECT_TRUE(star->isSelected());
    EXPECT_EQ(star->symbolColor(), QColor(Qt::white));
    EXPECT_EQ(star->tileColor(), Theme::customAccent());
    EXPECT_EQ(heart->tileColor(), QColor(Qt::transparent));
    hover(heart, true);
    EXPECT_EQ(heart->tileColor(), Theme::hover());
    QTest::mouseClick(star, Qt::LeftButton);
    // The star was chosen from the start, and still both clicks are reported: the picker neither
    // swallows a repeat nor takes the choice away.
    QTest::mouseClick(star, Qt::LeftButton);
    EXPECT_EQ(picked, (QStringList{QStringLiteral("star.fill"), QStringLiteral("star.fill")}));
    screenshots(&picker, QStringLiteral("IconPicker"));
    // A screen reader hears words, not symbol ids; the chosen one says so.
    EXPECT_EQ(star->accessibleName(), "Star");
    EXPECT_EQ(star->accessibleDescription(), "Selected");
    EXPECT_EQ(heart->accessibleDescription(), "");
    // The spoken name drops the fill and number parts, turns dots into spaces and capitalises the
    // first letter: "balloon.2.fill" becomes "Balloon".
    for (const auto& [symbol, spoken] : {std::pair{"sun.max.fill", "Sun max"}, std::pair{"balloon.2.fill", "Balloon"},
                                         std::pair{"shield.righthalf.filled", "Shield righthalf"}, std::pair{"airplane", "Airplane"}})
        EXPECT_EQ(spokenIconName(symbol), spoken) << symbol;

    // A name that is not in the list is no error; it just leaves every cell unselected.
    IconPicker none(thirteen, QStringLiteral("not.there"), {});
    for (ListIconButton* cell : none.cells())
        EXPECT_FALSE(cell->isSelected());
}

TEST(Pickers, ColourSwatchesRingOnSelectionAndHover)
{
    const QStringList colors = {QStringLiteral("4FC7FF"), QStringLiteral("3E95FF"), QStringLiteral("FE3131")};
    QString picked;
    ColorPicker picker(colors, QStringLiteral("3E95FF"), [&](const QString& c) { picked = c; });
    picker.show();
    EXPECT_EQ(picker.layout()->contentsMargins(), QMargins(16, 16, 16, 16));
    // The ring has three strengths: 0 at rest, 1 for the selected colour and 0.5 under the
    // pointer.
    EXPECT_DOUBLE_EQ(picker.cells().at(0)->ringOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(picker.cells().at(1)->ringOpacity(), 1.0);
    hover(picker.cells().at(0), true);
    EXPECT_DOUBLE_EQ(picker.cells().at(0)->ringOpacity(), 0.5);
    QTest::mouseClick(picker.cells().at(2), Qt::LeftButton);
    EXPECT_EQ(picked, QStringLiteral("FE3131"));
    // Letter case counts.
    ColorPicker lower(colors, QStringLiteral("3e95ff"), {});
    EXPECT_FALSE(lower.cells().at(1)->isSelected());
    // Named as a person would say them, not by hex code.
    EXPECT_EQ(picker.cells().at(0)->accessibleName(), "Sky blue");
    EXPECT_EQ(picker.cells().at(1)->accessibleName(), "Blue");
    EXPECT_EQ(picker.cells().at(1)->accessibleDescription(), "Selected");
    EXPECT_EQ(picker.cells().at(2)->accessibleName(), "Coral");
    // A colour without a spoken name falls back to its code, so a swatch is never left unnamed.
    EXPECT_EQ(spokenColorName("123456"), "Colour 123456");
    screenshots(&picker, QStringLiteral("ColorPicker"));
}

TEST(LoaderView, PlaysTheSchemesAnimationInItsSquare)
{
    // Kept because the palette changed below belongs to the whole application.
    const QPalette original = QApplication::palette();
    {
        // The inner scope destroys the loader before the palette goes back, so it does not have to
        // switch its animation once more.
        LoaderView loader(80);
        loader.show();
        EXPECT_EQ(loader.size(), QSize(80, 80));
        EXPECT_EQ(loader.animation()->fileName(), QStringLiteral("loader"));
        EXPECT_TRUE(loader.animation()->hasAnimation());
        EXPECT_TRUE(loader.animation()->isPlaying());
        // isPlaying() could be true on a frozen picture; a frame number past 2 proves that time
        // moves it on.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return loader.animation()->currentFrame() > 2; }));
        screenshots(&loader, QStringLiteral("LoaderView"));

        QPalette dark = original;
        // Darkening the Window colour alone must be enough for the loader to take its dark
        // animation.
        dark.setColor(QPalette::Window, QColor(0x1C, 0x1C, 0x1E));
        QApplication::setPalette(dark);
        // A new application palette reaches existing widgets through events, so they have to be
        // delivered before the name is read.
        QApplication::processEvents();
        EXPECT_EQ(loader.animation()->fileName(), QStringLiteral("loader-dark"));
    }
    QApplication::setPalette(original);
    LoaderView empty(0);
    EXPECT_EQ(empty.size(), QSize(0, 0));

    // An unknown name has to leave a widget that can still be shown and rendered, only without
    // anything to play.
    AnimationView missing(QStringLiteral("no-such-animation"));
    missing.resize(40, 40);
    missing.show();
    EXPECT_FALSE(missing.hasAnimation());
    EXPECT_FALSE(missing.isPlaying());
    EXPECT_FALSE(render(&missing).isNull()); // a still frame, no crash
}

TEST(TickedSlider, StopsAtEvenStepsWithLabelsAtTheEnds)
{
    double value = 0;
    TickedSlider slider(1.0, 0.95, 1.15, 5,
                        {QStringLiteral("Small"), QStringLiteral("Default"), QStringLiteral("Large"),
                         QStringLiteral("X-Large"), QStringLiteral("XX-Large")},
                        [&](double v) { value = v; });
    slider.resize(360, 60);
    slider.show();
    // Five stops have four gaps: (1.15 - 0.95) / 4 = 0.05.
    EXPECT_NEAR(slider.step(), 0.05, 1e-12);
    EXPECT_NEAR(slider.value(), 1.0, 1e-12);
    const double reachable[] = {0.95, 1.0, 1.05, 1.10, 1.15};
    // The inner slider counts stops and not values: stop 3 reports 0.95 + 3 * 0.05 = 1.10. It
    // starts at stop 1, so going 0, 1, 2, 3, 4 makes each call a real move that is reported.
    for (int i = 0; i < 5; ++i) {
        slider.slider()->setValue(i);
        EXPECT_NEAR(value, reachable[i], 1e-9);
    }
    ASSERT_EQ(slider.labels().size(), 5);
    // The end labels sit flush with the widget's edges. QRect::right() is inclusive, so a width of
    // 360 ends at 359.
    EXPECT_EQ(slider.labels().first()->geometry().left(), 0);
    EXPECT_EQ(slider.labels().last()->geometry().right(), slider.width() - 1);
    // Each label stands centred under its stop's tick.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(slider.labels().at(i)->geometry().center().x() + 0.5,
                    slider.slider()->x() + slider.slider()->stopX(i), 1.5)
            << i;
    screenshots(&slider, QStringLiteral("TickedSlider"));

    // Two stops take two labels and the third is dropped; the inner slider then runs from 0 to 1.
    TickedSlider two(0, 0, 1, 2, {QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Extra")}, {});
    EXPECT_EQ(two.labels().size(), 2);
    EXPECT_EQ(two.slider()->maximum(), 1);
}

TEST(TickedSlider, TicksReadInTheDarkScheme)
{
    // Set before the slider is made, so it is dark from the start.
    VelCoreResources::setAppearance(Appearance::dark);
    TickedSlider slider(1.0, 0.95, 1.15, 5, {"A", "B", "C", "D", "E"}, {});
    slider.resize(300, 60);
    slider.show();
    QImage image(slider.size(), QImage::Format_ARGB32);
    // The slider is rendered without its window background, so the image supplies the dark colour
    // that the tick is compared with.
    image.fill(Theme::customBackground());
    slider.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect s = slider.slider()->geometry();
    // stopX() counts from the inner slider's left edge, so that slider's own x is added to get a
    // place in the image.
    const int x = s.x() + int(std::round(slider.slider()->stopX(2)));
    // The tick under the middle stop stands out from the dark background.
    const QColor tick = image.pixelColor(x, s.bottom() - 1);
    const QColor bg = Theme::customBackground();
    // Lightness runs from 0 to 255; a tick that kept a dark colour would come out close to the
    // background and fail here.
    EXPECT_GT(std::abs(tick.lightness() - bg.lightness()), 40);
    VelCoreResources::setAppearance(std::nullopt);
}

TEST(AlertView, CancelActionAndReturn)
{
    int handled = 0, cancelled = 0;
    QWidget window;
    window.resize(500, 400);
    window.show();
    // Made without a cancel action, so its Cancel button closes the dialog; the second alert below
    // has one and behaves differently.
    auto* alert = new AlertView(QStringLiteral("Delete Section?"), QStringLiteral("The section tasks will also be deleted."),
                                AlertAction{QStringLiteral("Delete"), AlertActionStyle::destructive, [&] { ++handled; }});
    QDialog* dialog = AlertView::present(alert, &window);
    // Becomes null when the dialog is deleted. After Cancel only this pointer may be asked, as the
    // plain one is left dangling.
    QPointer<QDialog> watched = dialog;
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(alert->titleLabel()->text(), QStringLiteral("Delete Section?"));
    ASSERT_NE(alert->descriptionLabel(), nullptr);
    EXPECT_EQ(alert->actionButton()->fillColor(), Theme::underWhite(Theme::customRed()));
    EXPECT_EQ(alert->actionButton()->textColor(), QColor(Qt::white));
    EXPECT_EQ(alert->cancelButton()->fillColor(), Theme::customBackground());
    // Buttons at the trailing edge, action last.
    EXPECT_GT(alert->actionButton()->x(), alert->cancelButton()->x());
    // The action button ends 32 before the alert's right edge, give or take 2.
    EXPECT_NEAR(alert->actionButton()->geometry().right(), alert->width() - 32, 2);
    screenshots(alert, QStringLiteral("AlertView"));

    QTest::mouseClick(alert->actionButton(), Qt::LeftButton);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(dialog->isVisible()); // the action does not close it
    // Return runs the action a second time, because nothing closed the dialog after the first. A
    // handler therefore has to close it, or be ready to run again.
    QTest::keyClick(alert, Qt::Key_Return);
    EXPECT_EQ(handled, 2);
    QTest::mouseClick(alert->cancelButton(), Qt::LeftButton);
    // Cancel must delete the dialog and not just hide it; the deletion may come later from the
    // event loop, hence the wait.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return watched.isNull(); }));

    AlertView withCancel(QStringLiteral("Delete"), std::nullopt,
                         AlertAction{QStringLiteral("Delete"), AlertActionStyle::primary, {}}, [&] { ++cancelled; });
    // Without a description no label is made, so the accessor returns null.
    EXPECT_EQ(withCancel.descriptionLabel(), nullptr);
    bool dismissed = false;
    QObject::connect(&withCancel, &AlertView::dismissRequested, [&] { dismissed = true; });
    QTest::mouseClick(withCancel.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled, 1);
    // With a cancel action of its own the alert calls that and does not ask to be dismissed;
    // closing is then up to the action.
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(withCancel.actionButton()->fillColor(), Theme::underWhite(Theme::customAccent()));
}

namespace {

// Waits for the animation's finished signal until the value is where it should
// end (a spring retargeted half-way stops without finishing); the largest value
// seen on the way.
double runToEnd(QVariantAnimation* animation, const std::function<double()>& value, double end)
{
    // Starts from the present value, so the result also holds when the animation is already at its
    // end and the loop never runs.
    double highest = value();
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [&](const QVariant& v) { highest = std::max(highest, v.toDouble()); });
    QSignalSpy finished(animation, &QAbstractAnimation::finished);
    // Both conditions are needed: a running animation can pass through the end value, and a
    // stopped one can rest at a value halfway.
    while (!(value() == end && animation->state() == QAbstractAnimation::Stopped)) {
        // After five seconds without the signal the loop gives up and does not hang; the caller's
        // check of the value then reports it.
        if (!finished.wait(5000))
            break;
    }
    // The lambda refers to the local variable highest, so it has to be disconnected before this
    // function returns.
    QObject::disconnect(animation, &QVariantAnimation::valueChanged, animation, nullptr);
    return highest;
}

} // namespace

// The press eases the label to 0.98 and the symbol to 1.1 and back on release;
// selecting the row pops its symbol past 1.1 and settles it at 1.0.
TEST(RecurringOptionRow, PressAndPopAreAnimated)
{
    RecurringOptionRow row(RecurringDeletionOption::thisAndFollowing, false);
    // The row stands in no layout, so its height for this width is asked for by hand.
    row.resize(320, row.heightForWidth(320));
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));

    QTest::mousePress(&row, Qt::LeftButton);
    EXPECT_EQ(row.pressAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(row.iconAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_LT(row.iconScale(), 1.1) << "the symbol grows, it does not jump";
    runToEnd(row.pressAnimation(), [&] { return row.pressScale(); }, 0.98);
    // The symbol's animation kept running during the wait above; if it has ended by now, this call
    // returns at once.
    runToEnd(row.iconAnimation(), [&] { return row.iconScale(); }, 1.1);
    EXPECT_DOUBLE_EQ(row.pressScale(), 0.98);
    EXPECT_DOUBLE_EQ(row.iconScale(), 1.1);

    QTest::mouseRelease(&row, Qt::LeftButton);
    EXPECT_EQ(row.pressAnimation()->state(), QAbstractAnimation::Running);
    runToEnd(row.pressAnimation(), [&] { return row.pressScale(); }, 1.0);
    runToEnd(row.iconAnimation(), [&] { return row.iconScale(); }, 1.0);
    EXPECT_DOUBLE_EQ(row.pressScale(), 1.0);
    EXPECT_DOUBLE_EQ(row.iconScale(), 1.0);

    row.setSelected(true);
    EXPECT_EQ(row.iconAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(row.iconScaleTarget(), 1.1);
    // The pop starts and ends at 1.0, so the final value proves nothing; the highest one on the
    // way does. The wait does not end at the start value, because the animation is still running
    // then.
    const double highest = runToEnd(row.iconAnimation(), [&] { return row.iconScale(); }, 1.0);
    EXPECT_GT(highest, 1.0) << "the symbol popped";
    EXPECT_DOUBLE_EQ(row.iconScale(), 1.0);

    row.setSelected(true); // already selected: no pop
    EXPECT_EQ(row.iconAnimation()->state(), QAbstractAnimation::Stopped);
}

TEST(RecurringEventDeletionView, OptionsBySourceAndReports)
{
    QList<RecurringDeletionOption> reports;
    auto* view = new RecurringEventDeletionView(RecurringEventSource::appleCalendar, RecurringDeletionOption::thisEvent,
                                                [&](RecurringDeletionOption o) { reports << o; });
    AlertView alert(QStringLiteral("Delete repeating \"Standup\" event?"), std::nullopt,
                    AlertAction{QStringLiteral("Delete event"), AlertActionStyle::destructive, {}}, {}, view);
    alert.resize(420, 420);
    alert.show();
    ASSERT_EQ(view->rows().size(), 2);
    EXPECT_EQ(view->rows().at(1)->option(), RecurringDeletionOption::thisAndFollowing);
    EXPECT_EQ(reports, (QList<RecurringDeletionOption>{RecurringDeletionOption::thisEvent})); // on appearing
    QTest::mouseClick(view->rows().at(1), Qt::LeftButton);
    // The choice is exclusive: taking the second row releases the first.
    EXPECT_TRUE(view->rows().at(1)->isSelected());
    EXPECT_FALSE(view->rows().at(0)->isSelected());
    EXPECT_DOUBLE_EQ(view->rows().at(1)->iconScaleTarget(), 1.1); // pops
    // Lets the pop settle at 1.0, so the next click and the pictures start from a row at rest.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->rows().at(1)->iconScale() == 1.0; }));
    QTest::mouseClick(view->rows().at(1), Qt::LeftButton); // already chosen: reported again
    // Three reports: one on appearing and one for each of the two clicks.
    EXPECT_EQ(reports.size(), 3);
    EXPECT_EQ(reports.last(), RecurringDeletionOption::thisAndFollowing);
    screenshots(&alert, QStringLiteral("RecurringEventDeletionView"));

    // The source decides what the second row offers: here all events, in the view above this and
    // the following ones.
    RecurringEventDeletionView google(RecurringEventSource::googleCalendar, RecurringDeletionOption::thisEvent, {});
    ASSERT_EQ(google.rows().size(), 2);
    EXPECT_EQ(google.rows().at(1)->option(), RecurringDeletionOption::allEvents);
    EXPECT_EQ(title(RecurringDeletionOption::allEvents), QStringLiteral("All events"));
}

TEST(ResponseStatusSelector, HighlightsTheReplyAndReportsClicks)
{
    QList<ResponseStatus> reports;
    ResponseStatusSelector none(ResponseStatus::none, {});
    // Without a reply status there is nothing to choose, so no buttons are made.
    EXPECT_TRUE(none.choices().isEmpty());
    // An invalid size hint counts as taking no room; with a valid one the widget itself has to be
    // 0 by 0.
    EXPECT_EQ(none.sizeHint().isValid() ? none.size() : QSize(0, 0), QSize(0, 0));

    ResponseStatusSelector pending(ResponseStatus::needsAction, {});
    ASSERT_EQ(pending.choices().size(), 3);
    // A reply still to be given offers all three choices and highlights none.
    for (EditorButton* b : pending.choices()) {
        EXPECT_FALSE(b->hasValue());
        EXPECT_FALSE(b->drawsFocusFill());
    }

    ResponseStatusSelector accepted(ResponseStatus::accepted, [&](ResponseStatus s) { reports << s; });
    accepted.resize(300, 40);
    accepted.show();
    EXPECT_TRUE(accepted.choices().at(0)->hasValue());
    EXPECT_TRUE(accepted.choices().at(0)->drawsFocusFill());
    EXPECT_EQ(accepted.choices().at(0)->iconColor(), Theme::customGreen());
    EXPECT_FALSE(accepted.choices().at(1)->hasValue());
    EXPECT_EQ(accepted.choices().at(2)->shownText(), QStringLiteral("Maybe"));
    QTest::mouseClick(accepted.choices().at(0), Qt::LeftButton);
    QTest::mouseClick(accepted.choices().at(1), Qt::LeftButton);
    QTest::mouseClick(accepted.choices().at(2), Qt::LeftButton);
    // The choices stand in the order accept, decline, maybe. The first click is on the reply
    // already given, and it is reported like the others.
    EXPECT_EQ(reports, (QList<ResponseStatus>{ResponseStatus::accepted, ResponseStatus::declined,
                                              ResponseStatus::tentative}));
    EXPECT_TRUE(accepted.choices().at(0)->drawsFocusFill()); // the caller moves the highlight
    screenshots(&accepted, QStringLiteral("ResponseStatusSelector"));
}

TEST(ErrorMessageView, HeaderColourByTypeAndOptionalAction)
{
    int taps = 0;
    ErrorMessageView warning(ErrorMessageType::warning, QStringLiteral("Offline"),
                             QStringLiteral("Changes will sync when you are back online. This message is long "
                                            "enough to wrap inside the card."),
                             [&] { ++taps; });
    // The message wraps, so the height depends on the width and has to be worked out for 260.
    warning.resize(260, warning.heightForWidth(260));
    warning.show();
    EXPECT_EQ(warning.headerColor(), Theme::customYellow());
    // The title takes the readable() form of the yellow, while headerColor() gives the plain one.
    EXPECT_EQ(warning.titleLabel()->palette().color(QPalette::WindowText), Theme::readable(Theme::customYellow()));
    EXPECT_TRUE(warning.messageLabel()->wordWrap());
    // QLabel guesses the format by default and would render tags in a message; plain text shows
    // them as they were written.
    EXPECT_EQ(warning.messageLabel()->textFormat(), Qt::PlainText);
    QTest::mouseClick(&warning, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    screenshots(&warning, QStringLiteral("ErrorMessageView"));
    ErrorMessageView error(ErrorMessageType::error, QStringLiteral("Failed"), QStringLiteral("<b>not bold</b>"));
    EXPECT_EQ(error.headerColor(), Theme::customRed());
    QTest::mouseClick(&error, Qt::LeftButton); // no action: nothing happens
}

TEST(WebView, OpensOnlyProductPagesInTheBrowser)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    // The rows pin the rule: http or https on the product's own host or a subdomain of it. A host
    // that merely begins with that name, an address with a user and password, another scheme, and
    // empty or unparsable text are all refused.
    const Case cases[] = {
        {"https://velbin.app/privacy", true},
        {"http://help.velbin.app/start", true},
        {"https://velbin.app.evil.example/", false},
        {"https://user:pw@velbin.app/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"not a url", false},
    };
    QList<QUrl> opened;
    arch::withDependencies(
        [&](arch::DependencyValues& d) {
            // Stands in for the system's opener: no browser starts, each address is recorded, and
            // true reports it as opened.
            d.set<arch::OpenURLProvider>([&](const QUrl& u) { opened << u; return true; });
        },
        [&] {
            for (const Case& c : cases) {
                EXPECT_EQ(WebView::isAllowed(QUrl(QLatin1String(c.url))), c.allowed) << c.url;
                // The view has to be made and shown inside this function, as the replaced opener
                // applies only while it runs.
                WebView view{QLatin1String(c.url)};
                view.show();
                // A refused address must leave the view saying that it opened nothing, so opened()
                // follows the same rule as isAllowed().
                EXPECT_EQ(view.opened(), c.allowed) << c.url;
                if (c.allowed)
                    screenshots(&view, QStringLiteral("WebView"));
            }
        });
    // One entry for each of the two allowed rows, so rendering the pictures must not open a page
    // again. An ASSERT, because first() needs a list that is not empty.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://velbin.app/privacy")));
}

} // namespace
