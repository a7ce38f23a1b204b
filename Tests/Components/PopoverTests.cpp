// Popovers drawn inside their window: in its accessibility tree, in reach of
// the keyboard, closed by Escape and by a press outside, the focus handed back.
#include "Components/Base/WindowShortcuts.h"
#include "Components/Popover/Popover.h"
#include "Components/Popover/PopoverFocus.h"
#include "Support/TestEnvironment.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Whether `name` is among the accessible descendants of `root`.
bool inTree(QAccessibleInterface* root, const QString& name, int depth = 0)
{
    // The depth counts levels below the starting element, so the walk goes at most 12 levels down.
    // A null interface, from the first query or from a child, counts as not found.
    if (!root || depth > 12)
        return false;
    // The starting element itself is compared too, before its children, and the first match ends
    // the walk.
    if (root->text(QAccessible::Name) == name)
        return true;
    for (int i = 0; i < root->childCount(); ++i)
        if (inTree(root->child(i), name, depth + 1))
            return true;
    return false;
}

// Three stacked buttons in one window, with the middle one opening the popover. Tests drive it
// with real key and mouse events and then read the focus, the popover and the two counters.
class PopoverTest : public testing::Test {
public:
    QWidget window;
    // The three buttons are created in Tab order, so the stop that follows the opener is `after`.
    QPushButton* before = new QPushButton(QStringLiteral("Before"), &window);
    QPushButton* opener = new QPushButton(QStringLiteral("Options"), &window);
    QPushButton* after = new QPushButton(QStringLiteral("After"), &window);
    // Turns null if the popover is deleted, so a test can still ask about it once it has closed.
    QPointer<Popover> popover;
    // Counts the runs of open(), which tells a popover that stayed closed from one that closed and
    // opened again.
    int opened = 0;
    int escapeShortcuts = 0;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(opener);
        layout->addWidget(after);
        // The stretch keeps the buttons at the top and leaves empty window below for the popover
        // and for presses outside it.
        layout->addStretch();
        window.resize(400, 300);
        QObject::connect(opener, &QPushButton::clicked, [this] { open(); });
        // A window shortcut on Escape must not take the key from an open popover.
        auto* escape = new QAction(&window);
        escape->setShortcut(QKeySequence(Qt::Key_Escape));
        QObject::connect(escape, &QAction::triggered, [this] { ++escapeShortcuts; });
        window.addAction(escape);
        window.show();
        QApplication::setActiveWindow(&window);
        // Without an active window there is no focus widget and window shortcuts do not fire. A
        // failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void open()
    {
        ++opened;
        popover = new Popover(opener, QStringLiteral("Display options"));
        auto* layout = new QVBoxLayout(popover);
        layout->addWidget(new QPushButton(QStringLiteral("First"), popover));
        layout->addWidget(new QPushButton(QStringLiteral("Second"), popover));
        // The point is relative to the opener: its left edge, 4 pixels below its bottom.
        popover->popUp(QPoint(0, opener->height() + 4));
    }

    QWidget* focus() const { return QApplication::focusWidget(); }
    QString focusName() const
    {
        // Focus on nothing, or on something other than a push button, gives an empty name, so a
        // comparison fails instead of crashing.
        auto* button = qobject_cast<QPushButton*>(focus());
        return button ? button->text() : QString();
    }
    // Hidden and deleted both count as closed. It is also true before anything was opened, so
    // tests first assert that the popover exists.
    bool closed() { return TestSupport::waitUntil([&] { return !popover || !popover->isVisible(); }); }
};

TEST_F(PopoverTest, IsInItsWindowsTreeAndTakesTheFocusWhenOpened)
{
    opener->setFocus();
    // Space on a focused button clicks it, which runs open() through the connection made in SetUp.
    QTest::keyClick(opener, Qt::Key_Space);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_FALSE(popover->isWindow());
    EXPECT_EQ(popover->window(), &window);
    EXPECT_TRUE(inTree(QAccessible::queryAccessibleInterface(&window), QStringLiteral("Display options")));
    EXPECT_TRUE(inTree(QAccessible::queryAccessibleInterface(&window), QStringLiteral("Second")));
    ASSERT_TRUE(focus());
    EXPECT_EQ(focusName(), QStringLiteral("First"));
    // Kept inside the window, below its anchor.
    EXPECT_TRUE(window.rect().contains(popover->geometry()));
    // bottom() is the last pixel row inside the opener: one at y 40 and 24 high ends at 63, and
    // the 4 pixel gap puts the popover at 68.
    EXPECT_GE(popover->y(), opener->geometry().bottom());
}

TEST_F(PopoverTest, EscapeClosesItAndGivesTheFocusBackToTheOpener)
{
    opener->setFocus();
    QTest::keyClick(opener, Qt::Key_Space);
    ASSERT_TRUE(popover);
    QTest::keyClick(focus(), Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_EQ(focus(), opener);
    EXPECT_EQ(escapeShortcuts, 0) << "the popover's Escape reached the window shortcut";
    // Shows that the shortcut does work, so the zero count above means the popover kept the key.
    QTest::keyClick(opener, Qt::Key_Escape);
    EXPECT_EQ(escapeShortcuts, 1) << "with the popover closed Escape is the window's again";
}

TEST_F(PopoverTest, TabWalksItsControlsThenGoesOnAfterTheOpener)
{
    struct Case {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        QPushButton* PopoverTest::*expected;
    };
    // Focus starts on First. One Tab reaches Second and the next leaves the popover for `after`;
    // Shift+Tab from First leaves it at once for the opener.
    const std::vector<Case> cases = {
        {"Tab past the last control", {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier}}, &PopoverTest::after},
        {"Shift+Tab before the first", {{Qt::Key_Backtab, Qt::ShiftModifier}}, &PopoverTest::opener},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener->setFocus();
        QTest::keyClick(opener, Qt::Key_Space);
        ASSERT_TRUE(popover && popover->isVisible());
        for (const auto& [key, modifiers] : c.keys) {
            ASSERT_TRUE(focus());
            // The target is looked up again for each key, because the key before it may have moved
            // the focus.
            QTest::keyClick(focus(), key, modifiers);
        }
        EXPECT_TRUE(closed());
        EXPECT_EQ(focus(), this->*c.expected);
    }
    // Tab within it moves between its own controls.
    QTest::keyClick(opener, Qt::Key_Space);
    ASSERT_TRUE(popover);
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("Second"));
    EXPECT_TRUE(popover->isVisible());
}

TEST_F(PopoverTest, APressOutsideClosesItAndAPressOnTheOpenerDoesNotReopenIt)
{
    QTest::mouseClick(opener, Qt::LeftButton);
    ASSERT_TRUE(popover && popover->isVisible());
    QTest::mouseClick(popover->findChildren<QPushButton*>().first(), Qt::LeftButton);
    EXPECT_TRUE(popover && popover->isVisible()) << "a press inside keeps it open";

    // Near the bottom right corner of the 400 by 300 window, away from the buttons.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(390, 290));
    EXPECT_TRUE(closed());
    EXPECT_EQ(opened, 1);

    QTest::mouseClick(opener, Qt::LeftButton);
    ASSERT_TRUE(popover && popover->isVisible());
    EXPECT_EQ(opened, 2);
    // This press is outside the popover and also a click on the button that opens it, so the count
    // must stay at 2.
    QTest::mouseClick(opener, Qt::LeftButton);
    EXPECT_TRUE(closed());
    EXPECT_EQ(opened, 2) << "the press that closed it opened it again";
}

// A popup its owner shows and hides (from state): dismissal is a request to the owner.
TEST(PopoverFocusTest, AnOwnedPopupAsksItsOwnerAndHandsTheFocusBack)
{
    QWidget window;
    auto* opener = new QPushButton(QStringLiteral("New"), &window);
    auto* popup = new QWidget(&window);
    auto* item = new QPushButton(QStringLiteral("New Project"), popup);
    popup->setGeometry(0, 40, 200, 60);
    item->move(10, 10);
    // Hidden explicitly before the window is shown, since showing a parent also shows its children
    // that were not hidden.
    popup->hide();
    int dismissals = 0;
    new PopoverFocus(popup, [opener] { return opener; }, [&] {
        ++dismissals;
        popup->hide();
    });
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    opener->setFocus();

    popup->show();
    // Checked with no wait in between: the focus has to move while show() runs.
    EXPECT_EQ(QApplication::focusWidget(), item);
    QTest::keyClick(item, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(QApplication::focusWidget(), opener);

    popup->show();
    // The popup covers x 0 to 199 and y 40 to 99, so this point in the 300 by 200 window lies
    // outside it.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(290, 190));
    EXPECT_EQ(dismissals, 2);
    EXPECT_FALSE(popup->isVisible());
}

} // namespace
