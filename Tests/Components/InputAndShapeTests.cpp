// Shapes, texts and pointer and key input of the components, as a user meets them.
#include "Components/Alert/AlertView.h"
#include "Components/Alert/RecurringEventDeletionView.h"
#include "Components/Base/RoundedBackground.h"
#include "Components/Buttons/PickerButton.h"
#include "Components/Buttons/VelButton.h"
#include "Components/Buttons/VelIconButton.h"
#include "Components/ClearButton/ClearButton.h"
#include "Components/Controls/AnimatedSwitch.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorTextField.h"
#include "Components/Errors/ErrorMessageView.h"
#include "Components/Lists/ListRow.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"
#include "Support.h"
#include "Support/TestEnvironment.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <VelCore/DesignSystem/VelCoreAssets.h>

#include <gtest/gtest.h>

using namespace ComponentTest;

namespace {

TEST(PillShape, EndsAreSemicirclesAtEverySize)
{
    // A radius larger than half the height makes both ends semicircles: at
    // the end's centre line the top edge is reached one radius in.
    for (const QSizeF size : {QSizeF(200, 40), QSizeF(320, 24), QSizeF(60, 50), QSizeF(40, 120)}) {
        // The radius of 48 exceeds half the shorter side in all four sizes. For 200 by 40 the
        // effective radius is 20: the pixel at (20, 1) is inside the shape, while (1, 5) lies
        // about 23 from the circle's centre at (20, 20) and must be empty. The tall 40 by 120
        // shape is probed at its left edge instead, one radius down.
        QImage image(size.toSize(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        RoundedBackground{QColor(Qt::black), Qt::black, 0, 48, false, false}.paint(p, QRectF(QPointF(), size));
        p.end();
        const double r = std::min(size.width(), size.height()) / 2;
        if (size.width() >= size.height()) {
            EXPECT_GT(image.pixelColor(int(r), 1).alpha(), 200) << size.width() << "x" << size.height();
            EXPECT_EQ(image.pixelColor(1, int(r * 0.25)).alpha(), 0); // the corner itself is cut
        } else {
            EXPECT_GT(image.pixelColor(1, int(r)).alpha(), 200) << size.width() << "x" << size.height();
        }
    }

    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* button = new VelButton(QStringLiteral("Continue"), std::nullopt, VelButtonStyle::primary, std::nullopt, {});
    column->addWidget(button);
    host.resize(320, 80);
    host.show();
    const QImage drawn = render(button);
    // The same probe on a real button, at two opposite places: the top edge one radius in from the
    // left, and the bottom edge one radius in from the right.
    const int r = button->height() / 2;
    EXPECT_GT(drawn.pixelColor(r, 1).alpha(), 200);
    EXPECT_GT(drawn.pixelColor(button->width() - r - 1, button->height() - 2).alpha(), 200);
}

TEST(TextsFromData, AmpersandsAreShownAndNeverBecomeMnemonics)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    int clicks = 0;
    auto* button = new VelButton(QStringLiteral("R&D"), std::nullopt, VelButtonStyle::secondary, std::nullopt,
                                 [&] { ++clicks; });
    auto* picker = new PickerButton(VelButtonStyle::secondary, std::nullopt, Qt::blue, QStringLiteral("Q&A"),
                                    std::nullopt, std::nullopt, false, [&] { ++clicks; });
    auto* icon = new VelIconButton(Qt::AlignLeft, IconButtonStyle::iconText, std::nullopt, false,
                                   std::optional<QString>(QStringLiteral("plus")), QStringLiteral("P&L"), std::nullopt,
                                   [&] { ++clicks; });
    auto* alert = new AlertButton(QStringLiteral("Delete &Co"), QStringLiteral("return"), true,
                                  AlertActionStyle::destructive);
    // This button takes no action in its constructor, so its signal is connected to the shared
    // counter here.
    QObject::connect(alert, &QAbstractButton::clicked, [&] { ++clicks; });
    for (QWidget* w : std::initializer_list<QWidget*>{button, picker, icon, alert})
        column->addWidget(w);
    host.show();
    QApplication::setActiveWindow(&host);
    // Shortcuts need an active window, and without one the key presses below would prove nothing.
    // The offscreen platform is expected to activate its windows, so a failure there is an error,
    // while other displays skip the test.
    if (!QTest::qWaitForWindowActive(&host)) {
        // A real X display without a window manager activates nothing.
        ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        GTEST_SKIP() << "no active window on this display";
    }

    // These are the letters after each ampersand: D in R&D, A in Q&A, L in P&L and C in &Co. In a
    // standard Qt button text, each would become an Alt shortcut that clicks the button.
    for (Qt::Key key : {Qt::Key_D, Qt::Key_A, Qt::Key_L, Qt::Key_C})
        QTest::keyClick(&host, key, Qt::AltModifier);
    EXPECT_EQ(clicks, 0);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{button, picker, icon, alert}) {
        EXPECT_TRUE(b->shortcut().isEmpty()) << b->text().toStdString();
        // The accessible name must keep the ampersand as well, so that a screen reader is given
        // the same text as the one shown.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name), b->text());
    }
    // The text must come back as it was passed in. Doubling the ampersand, the usual Qt way to
    // escape it, would show up here.
    EXPECT_EQ(button->text(), QStringLiteral("R&D"));
    // The "&" is drawn: the title is as wide as its three characters.
    EXPECT_GT(button->sizeHint().width(), 32 + QFontMetricsF(button->titleFont()).horizontalAdvance("RD") + 3);
}

// Counts the presses that reach it.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    // Qt passes a mouse press on to the parent when the child ignores it. The count therefore
    // rises exactly when the control on top has not accepted the press.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(Pointer, APressOnAControlNeverReachesTheWidgetBelow)
{
    struct Case {
        const char* name;
        // Receives the counter as parent, so the control lies on it and is deleted with it.
        std::function<QWidget*(QWidget*)> make;
    };
    const Case cases[] = {
        {"switch", [](QWidget* p) { return new AnimatedSwitch(false, {}, p); }},
        {"clear button", [](QWidget* p) { return new ClearButtonView(arch::Store<ClearButton>(ClearButton::State{}), p); }},
        {"list row", [](QWidget* p) {
             return new ListRow(false, QStringLiteral("FF0000"), std::nullopt, QStringLiteral("calendar"),
                                std::nullopt, false, QStringLiteral("Work"), std::nullopt, p);
         }},
        {"error card", [](QWidget* p) {
             return new ErrorMessageView(ErrorMessageType::error, QStringLiteral("Failed"), QStringLiteral("Again"),
                                         [] {}, p);
         }},
    };
    for (const Case& c : cases) {
        PressCounter below;
        below.resize(300, 200);
        // The control is made before the counter is shown. A child added to a window that is
        // already visible would stay hidden until shown itself.
        QWidget* control = c.make(&below);
        // There is no layout, so the control needs a size by hand. The lower bound covers a widget
        // without a usable hint: (-1, -1) becomes 18 by 11, and the click then lands at (9, 5).
        control->resize(control->sizeHint().expandedTo(QSize(18, 11)));
        below.show();
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() / 2, control->height() / 2));
        EXPECT_EQ(below.presses, 0) << c.name;
    }
}

TEST(Pointer, ClickingTheClearGlyphLeavesTheRowUnpressed)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    int clears = 0, taps = 0;
    // The first callback belongs to the clear glyph and the second to the row. Separate counters
    // show which of the two a click reached.
    auto* row = new EditorButton(true, std::nullopt, true, QStringLiteral("calendar"), std::nullopt,
                                 QStringLiteral("Date"), QStringLiteral("Tomorrow"), [&] { ++clears; },
                                 [&] { ++taps; });
    column->addWidget(row);
    host.resize(300, 60);
    host.show();
    // Stops here if there is no glyph, since its rectangle would then be no meaningful place to
    // click.
    ASSERT_TRUE(row->clearGlyphVisible());
    const QPoint glyph = row->clearGlyphRect().center().toPoint();
    // Press and release are sent separately so that the row can be checked in between. After a
    // complete click it would be up again in any case.
    QTest::mousePress(row, Qt::LeftButton, {}, glyph);
    EXPECT_FALSE(row->isDown());
    QTest::mouseRelease(row, Qt::LeftButton, {}, glyph);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(row->isDown());
    EXPECT_DOUBLE_EQ(row->pressProgress(), 0.0);
    // A press on the rest of the row still presses it.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    EXPECT_EQ(taps, 1);
}

class EditorInputTest : public testing::Test {
protected:
    QWidget host;
    // The host must be declared before the layout: members are initialised in that order, and the
    // layout is installed on the host as it is built. The host then owns it.
    QVBoxLayout* column = new QVBoxLayout(&host);
    int submits = 0;
    // The submit callback captures the fixture, so all fields built from these options add to the
    // same counter.
    EditorTextField::Options options(const QString& text, int lineLimit)
    {
        EditorTextField::Options o;
        o.field = QStringLiteral("notes");
        o.lineLimit = lineLimit;
        o.placeholder = QStringLiteral("Notes");
        o.text = text;
        o.onSubmit = [this] { ++submits; };
        return o;
    }
};

TEST_F(EditorInputTest, AWrappedTextShowsItsLinesBeforeAnyTyping)
{
    const QString longText = QStringLiteral("A long note about the plan for the week that cannot fit on a single "
                                            "line of a narrow field and so wraps onto the next lines");
    auto* field = new EditorTextField(options(longText, 4));
    auto* single = new EditorTextField(options(QStringLiteral("Short"), 4));
    column->addWidget(field);
    column->addWidget(single);
    host.resize(260, 300);
    host.show();
    QApplication::processEvents();
    // Both fields have the same limit of four lines, so the difference in height can come only
    // from the text. The long one must show at least three lines although no key was pressed, so
    // the height has to be worked out from the initial text.
    const double line = QFontMetricsF(field->input()->font()).lineSpacing();
    EXPECT_GE(field->input()->height(), 3 * line);
    EXPECT_GT(field->height(), single->height() + 1.5 * line);
    screenshots(&host, QStringLiteral("EditorTextFieldWrapped"));
}

TEST_F(EditorInputTest, TheTextEditorTakesReturnAsALineBreak)
{
    auto* editor = new EditorTextEditor(options(QString(), 4));
    auto* field = new EditorTextField(options(QString(), 1));
    column->addWidget(editor);
    column->addWidget(field);
    host.show();
    QTest::keyClicks(editor->input(), QStringLiteral("one"));
    QTest::keyClick(editor->input(), Qt::Key_Return);
    QTest::keyClicks(editor->input(), QStringLiteral("two"));
    QTest::keyClick(editor->input(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor->input(), QStringLiteral("three"));
    // The text is split at both kinds of break, because Qt can store the one from Shift+Return as
    // the line separator U+2028 instead of a newline. The test asks for three lines, whichever
    // character parts them.
    EXPECT_EQ(editor->text().split(QRegularExpression(QStringLiteral("[\\n\\x{2028}]"))),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(submits, 0);
    // With plain Return taken for line breaks, Control+Return is what submits from the editor. The
    // counter is shared with the field, so the next submit brings it to 2.
    QTest::keyClick(editor->input(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(submits, 1);
    // The single field still submits on Return.
    QTest::keyClick(field->input(), Qt::Key_Return);
    EXPECT_EQ(submits, 2);
    // Return in the one-line field must submit without leaving a line break in the text.
    EXPECT_TRUE(field->text().isEmpty());
}

class DarkScheme : public testing::Test {
protected:
    void SetUp() override { VelCoreResources::setAppearance(Appearance::dark); }
    // The appearance applies to the whole process. TearDown runs even after a failed ASSERT, so
    // the dark scheme does not leak into later tests; nullopt removes the override.
    void TearDown() override { VelCoreResources::setAppearance(std::nullopt); }
};

TEST_F(DarkScheme, TemplateImagesOnIconButtonsTakeTheLabelColour)
{
    QPixmap black(34, 34);
    black.fill(Qt::transparent);
    {
        // The painter has its own block so that it has finished with the pixmap before the button
        // is given it.
        QPainter p(&black);
        p.fillRect(QRect(4, 4, 26, 26), Qt::black);
    }
    QPixmap coloured(34, 34);
    coloured.fill(QColor(0xE0, 0x30, 0x30));
    // Nothing in the two constructor calls says which image is a template. The button has to tell
    // from the pixels: plain black on transparent is tinted, a coloured image is left as it is.
    VelIconButton symbolLike(Qt::AlignLeft, IconButtonStyle::iconOnly, std::nullopt, false,
                             std::optional<QPixmap>(black), QStringLiteral("Sidebar"), std::nullopt, {});
    VelIconButton logo(Qt::AlignLeft, IconButtonStyle::iconOnly, std::nullopt, false, std::optional<QPixmap>(coloured),
                       QStringLiteral("Meet"), std::nullopt, {});
    symbolLike.resize(symbolLike.sizeHint());
    logo.resize(logo.sizeHint());
    // The icon starts after 8 points of padding and is 17 wide, so x 16 is its middle column. The
    // 34-pixel image is halved, which puts its square at about 2 to 15 of the frame, well around
    // that point.
    const QPoint centre(8 + 8, symbolLike.height() / 2);
    EXPECT_TRUE(near(render(&symbolLike).pixelColor(centre), Theme::customGray(), 12));
    EXPECT_TRUE(near(render(&logo).pixelColor(centre), QColor(0xE0, 0x30, 0x30), 12));
}

TEST(RecurringOptionRow, RowsFitTheirLinesAndCentreTheirText)
{
    RecurringEventDeletionView view(RecurringEventSource::googleCalendar, RecurringDeletionOption::thisEvent, {});
    view.resize(420, view.sizeHint().height());
    view.show();
    QApplication::processEvents();
    const QFont title = customFont(TextStyle::Callout, QFont::Medium);
    const QFont footnote = customFont(TextStyle::Footnote);
    // Title line, a gap of 2, one footnote line and 20 points of padding. With lines of 20 and 16
    // that makes 58. A description that wrapped at this width would add a whole line and fail the
    // check.
    const double oneLine = QFontMetricsF(title).height() + 2 + QFontMetricsF(footnote).height() + 20;
    for (RecurringOptionRow* row : view.rows()) {
        EXPECT_NEAR(row->height(), oneLine, 1.0); // 10 points above and below one description line
        // The painted texts sit as far from the top as from the bottom.
        const QImage image = render(row);
        // The scan starts at x 76 and stops 12 short of the right edge, so whatever is painted to
        // the left of the texts does not count as text.
        const int textLeft = 12 + 64;
        int first = -1, last = -1;
        // Finds the first and last pixel rows that hold text. One hit settles a row, so the inner
        // loop stops there. The alpha limit of 60 passes over faint fills and the soft edges of
        // letters.
        for (int y = 0; y < image.height(); ++y)
            for (int x = textLeft; x < image.width() - 12; ++x)
                if (image.pixelColor(x, y).alpha() > 60) {
                    if (first < 0)
                        first = y;
                    last = y;
                    break;
                }
        // Without this, a row with no text at all would leave both values at -1 and the comparison
        // below would mean nothing.
        ASSERT_GE(first, 0);
        // Compares the empty rows above and below. In a row 58 high with text from 12 to 45, there
        // are 12 above and 58 - 1 - 45 = 12 below. The tolerance of 3 allows for the space that
        // fonts keep above and below their letters.
        EXPECT_NEAR(first, image.height() - 1 - last, 3.0);
    }
}

} // namespace
