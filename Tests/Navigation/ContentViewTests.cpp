#include "Fakes.h"
#include "Navigation/ContentView.h"
#include "Navigation/Sidebar/SidebarView.h"
#include "Notifications/NotificationManager.h"
#include "Support/RecordingNotificationCenter.h"
#include "Support/TestEnvironment.h"
#include "ViewHelpers.h"

#include <QAccessible>
#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace NavigationTest;
using A = AppFeature;

namespace {

TEST(ContentView, LoaderThenOnboardingThenTwoColumnsWithPeek)
{
    TestSupport::RecordingNotifications notifications; // the Today page asks for permission
    A::State state;
    EXPECT_EQ(ContentView::contentFor(state), ContentView::Content::loader);
    // Finished onboarding alone does not end the loader: the sign-in state has to be known first.
    state.onboardingComplete = true;
    EXPECT_EQ(ContentView::contentFor(state), ContentView::Content::loader);
    state.authState = accountWithoutRecoveryCode();
    EXPECT_EQ(ContentView::contentFor(state), ContentView::Content::onboarding);
    state.authState = signedIn();
    EXPECT_EQ(ContentView::contentFor(state), ContentView::Content::twoColumns);
    // Signed in but not onboarded still means onboarding, so the two columns need both.
    state.onboardingComplete = false;
    EXPECT_EQ(ContentView::contentFor(state), ContentView::Content::onboarding);

    A::State columns;
    columns.authState = signedIn();
    columns.onboardingComplete = true;
    columns.showSidebar.set(false);
    Fakes fakes;
    // Shared, because the store's reducer appends to the list while the test reads and clears it.
    auto sent = std::make_shared<QList<A::Action>>();
    // Records each action but applies just two of them, so the peek and the full-screen flag can
    // change and nothing else follows.
    arch::Store<AppFeature> store(columns, [sent](A::State& s, const A::Action& a) {
        sent->append(a);
        if (const auto* hover = std::get_if<A::HoveredLeftScreenBorder>(&a))
            s.showSidebarPeek = hover->isHovering;
        if (const auto* full = std::get_if<A::FullScreenToggled>(&a))
            s.isAppInFullScreen = full->newValue;
        return arch::Effect<A::Action>::none();
    });
    QMainWindow window;
    auto* view = new ContentView(store);
    ASSERT_TRUE(shownIn(window, view, QSize(1000, 600)));
    QList<A::Action> own; // the root's start-up actions, beside the detail column's
    for (const A::Action& a : *sent)
        if (std::holds_alternative<A::GetFontDesign>(a) || std::holds_alternative<A::GetFontFactor>(a)
            || std::holds_alternative<A::OnAppear>(a))
            own.append(a);
    EXPECT_EQ(own, (QList<A::Action>{A::GetFontDesign{}, A::GetFontFactor{}, A::OnAppear{}}));
    ASSERT_EQ(view->content(), ContentView::Content::twoColumns);
    EXPECT_FALSE(view->dockedSidebar()->isVisibleTo(&window));
    // Leaving sets showSidebarPeek to false through the reducer. The position is polled, as the
    // peek need not have arrived when sendEvent returns.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->hoverStrip(), &leave);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->peek()->x() == -180; })); // just out of view
    EXPECT_EQ(view->hoverStrip()->width(), ContentView::hoverStripWidth);

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(view->hoverStrip(), &enter);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->peek()->x() == 4; }));
    EXPECT_EQ(view->peek()->y(), 4);
    lightAndDark(&window, QStringLiteral("ContentView-peek"));

    // Cleared so that the wait below cannot be met by actions from the hovering.
    sent->clear();
    window.showFullScreen();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sent->isEmpty(); }));
    EXPECT_EQ(sent->last(), A::Action(A::FullScreenToggled{true}));
}

// Every stop of Tab in the two columns carries a name for assistive tools
// (a scroll area takes the focus too, so that its keys scroll it).
TEST(ContentView, EveryTabStopOfTheTwoColumnsIsNamed)
{
    A::State columns;
    columns.authState = signedIn();
    columns.onboardingComplete = true;
    columns.showSidebar.set(true);
    // The Today page asks for notifications when it shows: kept in memory here.
    const arch::DependencyValues values = arch::derivedDependencies(
        [](arch::DependencyValues& d) { d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue()); });
    // Declared before the store and the window, so it is in force when they are built and outlives
    // them.
    const arch::DependencyScope scope(values);
    arch::Store<AppFeature> store(columns, [](A::State&, const A::Action&) { return arch::Effect<A::Action>::none(); });
    QMainWindow window;
    auto* view = new ContentView(store);
    ASSERT_TRUE(shownIn(window, view, QSize(1000, 600)));
    ASSERT_EQ(view->content(), ContentView::Content::twoColumns);
    QStringList unnamed;
    int stops = 0;
    for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
        // Tests the Tab bit: Qt::StrongFocus (11) contains Qt::TabFocus (1), Qt::ClickFocus (2)
        // does not. A widget with a focus proxy hands its focus on, so it is no stop itself.
        if (!w->isVisibleTo(&window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        ++stops;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" in ")
                    + QString::fromLatin1(w->parentWidget()->metaObject()->className());
    }
    // Without this, a chain with no stops would pass with an empty list of unnamed widgets.
    EXPECT_GT(stops, 5);
    EXPECT_EQ(unnamed.join(QStringLiteral("; ")).toStdString(), "");
}

} // namespace
