/*
 * Drives the sidebar's widgets with mouse and key events and checks what they show and what they
 * write to the shared keys. Some tests build a whole Sidebar, or only its project list, on a store
 * with dependencies(); the others check row texts and the new-features card alone. The selected
 * page, the areas, the projects and the user info travel through SharedKey values, so a test sets
 * one and waits with waitUntil for the widget to follow. Steps within a test build on each other,
 * so moving one can change what later checks see.
 */
#include "SidebarFixture.h"

#include "Style/Theme/Theme.h"
#include "VelCore/DesignSystem/VelCoreAssets.h"

#include <QApplication>

#include <gtest/gtest.h>

using TaskTest::wait;
using S = SidebarFeature;
using namespace SidebarTests;

namespace {

TEST_F(SidebarViewTest, ShowsPagesListsAreasAndTheFootAndSelectsPages)
{
    QWidget window;
    window.resize(240, 760);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback counts its calls, so the click near the end can be shown to open the settings
    // exactly once.
    int settingsOpened = 0;
    auto* sidebar = new Sidebar(arch::Store<SidebarFeature>(S::State{}, dependencies()), [&] { ++settingsOpened; });
    layout->addWidget(sidebar);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Titles are compared in row order, which also fixes the positions used below: 0 is Today, 1
    // Planner, 2 Inbox.
    QStringList pages;
    for (SidebarButton* button : sidebar->pageButtons())
        pages.append(button->shownTitle());
    EXPECT_EQ(pages, (QStringList{"Today", "Planner", "Inbox", "Completed", "Deleted"}));
    EXPECT_TRUE(sidebar->pageButtons().first()->isSelectedShown());
    EXPECT_EQ(sidebar->userProjects()->areaOrder(), (QStringList{"noArea", "home", "work"}));
    EXPECT_TRUE(sidebar->userProjects()->showsList());
    // A page row offers no menu, while a project row has Change Icon and Delete (see SidebarRows
    // below).
    EXPECT_TRUE(sidebar->pageButtons().first()->menuItems().isEmpty());
    // Pages and projects are list items to assistive tools, pressed as a click selects them.
    auto* planner = QAccessible::queryAccessibleInterface(sidebar->pageButtons().at(1));
    ASSERT_TRUE(planner && planner->actionInterface());
    EXPECT_EQ(planner->role(), QAccessible::ListItem);
    planner->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::planner());
    // Back to Today before the mouse is tried: with the planner still selected, the click check
    // below would pass even if the click did nothing.
    SharedKey::selectedPage().set(Panel::today());
    EXPECT_TRUE(sidebar->newFeaturesCard()->isVisible()) << "the version was not seen yet";
    EXPECT_FALSE(sidebar->settingsButton()->isVisible());
    lightAndDark(&window, QStringLiteral("Sidebar"));

    QTest::mouseClick(sidebar->pageButtons().at(1), Qt::LeftButton);
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::planner());
    QTest::mouseClick(sidebar->pageButtons().at(2), Qt::LeftButton);
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::project("inbox"));
    // The shared key holds the new page right after the click, but the row's highlight follows
    // later and has to be waited for.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->pageButtons().at(2)->isSelectedShown(); }));

    // The plus button opens the creation popup: New Project above New Area.
    QTest::mouseClick(sidebar->userProjects()->plusButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->creationPopup()->isVisible(); }));
    const auto cards = sidebar->creationPopup()->findChildren<SidebarSelectionButton*>();
    ASSERT_EQ(cards.size(), 2);
    // Ties the order of findChildren to the place on screen, so cards[0] is the upper card in the
    // focus checks below.
    EXPECT_LT(cards[0]->y(), cards[1]->y());
    EXPECT_EQ(cards[0]->shownTitle(), "New Project");
    lightAndDark(&window, QStringLiteral("SidebarCreationPopup"));

    // A press anywhere outside closes it; from the keyboard the focus goes into it, and Escape
    // closes it and gives the focus back to the plus button.
    window.activateWindow();
    // focusWidget() is null while no window of the application is active, so the focus checks
    // below need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The press lands in the list's lower left corner, 4 pixels in from both edges: for a list 300
    // high that is (4, 296).
    QTest::mouseClick(sidebar->userProjects(), Qt::LeftButton, {}, QPoint(4, sidebar->userProjects()->height() - 4));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sidebar->creationPopup()->isVisible(); }));
    QWidget* plus = sidebar->userProjects()->plusButton();
    // The focus arrives as if by Tab and Space presses the button, so this opening is by keyboard
    // from start to end.
    plus->setFocus(Qt::TabFocusReason);
    QTest::keyClick(plus, Qt::Key_Space);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->creationPopup()->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), cards[0]);
    QTest::keyClick(cards[0], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cards[1]);
    QTest::keyClick(cards[1], Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sidebar->creationPopup()->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), plus);

    // Once the running version is recorded the settings button takes the card's place.
    UserInfo user = SharedKey::userInfo().value();
    // The value is a copy, so it must be set back whole for the sidebar to see the change.
    user.updateNotification = "3.2";
    SharedKey::userInfo().set(user);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar->settingsButton()->isVisible(); }));
    // Ctrl+, is the main window's; the button opens the settings itself.
    EXPECT_FALSE(WindowShortcuts::of(&window).action(QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    QTest::mouseClick(sidebar->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);
    // The Inbox was selected by the third row's click and nothing since may have replaced it.
    EXPECT_EQ(SharedKey::selectedPage().value(), Panel::project("inbox")) << "the settings button changes no page";
}

// The sidebar is made while the scheme is light (the portal answers after the
// window shows); the scheme turns dark: the Inbox's icon takes the dark
// scheme's grey, not the light one's, which is nearly black on the dark sidebar.
TEST_F(SidebarViewTest, TheBuiltInListsIconsFollowTheSchemeAfterTheyAreMade)
{
    // Starts without a set appearance, and the last line returns to that, so the dark scheme does
    // not stay on for later tests.
    VelCoreResources::setAppearance(std::nullopt);
    QWidget window;
    window.resize(240, 760);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sidebar = new Sidebar(arch::Store<SidebarFeature>(S::State{}, dependencies()), [] {});
    layout->addWidget(sidebar);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SidebarButton* inbox = sidebar->pageButtons().at(2);
    ASSERT_EQ(inbox->shownTitle(), QStringLiteral("Inbox"));
    // Searches the row's left 40 pixels, where the icon is, for a near match. The three channel
    // differences are added and must stay under 24, which leaves room for smoothed edges: for a
    // wanted (100, 100, 100), a pixel of (107, 107, 107) differs by 21 and matches, while (108,
    // 108, 108) differs by 24 and does not.
    const auto iconHas = [&](const QColor& wanted) {
        const QImage picture = inbox->grab().toImage();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < 40 && x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (std::abs(c.red() - wanted.red()) + std::abs(c.green() - wanted.green())
                        + std::abs(c.blue() - wanted.blue()) < 24)
                    return true;
            }
        return false;
    };
    // The built-in project's colour depends on the appearance at the time of the call, so it is
    // read before the switch and read anew after it.
    const QColor lightGrey = Theme::colorFromHex(Project::fromBaseProjectID(Project::inboxID).color);
    EXPECT_TRUE(iconHas(lightGrey));
    VelCoreResources::setAppearance(Appearance::dark);
    const QColor darkGrey = Theme::colorFromHex(Project::fromBaseProjectID(Project::inboxID).color);
    // With equal greys the two checks at the end would contradict each other, so the test stops
    // here instead.
    ASSERT_NE(darkGrey, lightGrey);
    // update() only queues a repaint; processEvents() runs it, with whatever else the switch has
    // queued, before the pixels are read.
    inbox->update();
    QApplication::processEvents();
    EXPECT_TRUE(iconHas(darkGrey));
    EXPECT_FALSE(iconHas(lightGrey));
    VelCoreResources::setAppearance(std::nullopt);
}

TEST_F(SidebarViewTest, TheHintShowsWhileTheUserHasNothing)
{
    // The No Area entry alone does not count as having something. Both keys are set before the
    // list is made, so its first state can be checked without waiting.
    SharedKey::allAreas().set(arch::IdentifiedArray<Area>{area("noArea", 0, "No Area")});
    SharedKey::allProjects().set({});
    SidebarUserProjects list(arch::Store<SidebarFeature>(S::State{}, dependencies()));
    list.resize(220, 300);
    list.show();
    EXPECT_FALSE(list.showsList());
    EXPECT_EQ(list.hint()->text(), "You have no projects or areas. Click on \"+\" to create one.");
    // One project outside the user's own areas is enough to replace the hint with the list.
    SharedKey::allProjects().set(arch::IdentifiedArray<Project>{project("loose", "noArea", 0)});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list.showsList(); }));
    EXPECT_EQ(list.areaOrder(), QStringList{"noArea"});
}

TEST(SidebarRows, TitlesMenusAndTheVersionPage)
{
    // The title is cleared by hand, so the case does not rest on what project() does with an empty
    // one.
    Project untitled = project("u", "noArea", 0, "");
    untitled.title.clear();
    EXPECT_EQ(SidebarButton::deleteTitle(untitled), "Delete Project?");
    // Quotes inside a title are kept as they are, without escaping.
    EXPECT_EQ(SidebarButton::deleteTitle(project("g", "noArea", 0, "Garden \"big\"")),
              "Delete \"Garden \"big\"\" Project?");
    SidebarButton row(untitled, {});
    EXPECT_EQ(row.shownTitle(), "New Project");
    EXPECT_EQ(row.menuItems(), (QStringList{"Change Icon", "Delete"}));
    // A page's row carries a project too, with the page's id and icon.
    SidebarButton planner(Panel::planner(), {});
    EXPECT_EQ(planner.store().state().project.id, "planner");
    EXPECT_EQ(planner.store().state().project.icon, "calendar");
    // Dots in the version become dashes, so 1.4.2 gives version-1-4-2, and an empty version gives
    // version-Error.
    EXPECT_EQ(SidebarNewFeaturesCardView::versionPage("1.4.2").path(), "/whats-new/version-1-4-2");
    EXPECT_EQ(SidebarNewFeaturesCardView::versionPage("2").path(), "/whats-new/version-2");
    EXPECT_EQ(SidebarNewFeaturesCardView::versionPage("").path(), "/whats-new/version-Error");
    // The card shows when the two versions differ, and also when both are empty although they are
    // then equal.
    EXPECT_TRUE(Sidebar::showsNewFeaturesCard("", ""));
    EXPECT_TRUE(Sidebar::showsNewFeaturesCard("2.0", "1.9"));
    EXPECT_FALSE(Sidebar::showsNewFeaturesCard("2.0", "2.0"));
}

// Without a pointer: Tab reaches the card's close button, then "Learn more...", which
// Space opens; leaving the card by Tab hides it again.
TEST(SidebarNewFeaturesCard, LearnMoreIsReachedByTabAndOpensWithSpace)
{
    // Has to exist before Space is pressed, as the opened address is read from it afterwards.
    const TestSupport::OpenedUrls opened;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The two line edits give Tab a place to start from and a place to land once it leaves the
    // card.
    auto* before = new QLineEdit(&window);
    auto* card = new SidebarNewFeaturesCardView({}, false, &window);
    auto* after = new QLineEdit(&window);
    column->addWidget(before);
    column->addWidget(card);
    column->addWidget(after);
    window.resize(240, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    EXPECT_FALSE(card->learnMoreButton()->isVisible());
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), card->closeButton());
    // Tab passes over hidden widgets, so the button must appear as soon as the focus enters the
    // card, or the next Tab would miss it.
    EXPECT_TRUE(card->learnMoreButton()->isVisible());
    QTest::keyClick(card->closeButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), card->learnMoreButton());
    QTest::keyClick(card->learnMoreButton(), Qt::Key_Space);
    ASSERT_EQ(opened.urls().size(), 1);
    EXPECT_TRUE(opened.urls().first().path().startsWith("/whats-new/version-"));
    QTest::keyClick(card->learnMoreButton(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(card->learnMoreButton()->isVisible());
}

} // namespace
