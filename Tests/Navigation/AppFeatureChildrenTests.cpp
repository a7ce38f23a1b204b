/*
 * Sends child actions to the root feature and checks what the root makes of them. Sidebar actions
 * change the width, the peek and the selected page, and a profile action nested in the detail
 * column starts a new look at the sign-in. Each send names the state changes it expects, and
 * follow-up actions are received in the order they arrive.
 */
#include "AppFeatureFixture.h"
#include "Utilities/AwaitTask.h"
#include "Navigation/AppFeature/SignIn.h"
#include "Style/Fonts/FontManager.h"

#include <gtest/gtest.h>

using namespace NavigationTest;

namespace {

TEST(AppFeatureSidebar, ResizeKeepsToTheOpenRangeAndSavesOnceAtTheEnd)
{
    using S = SidebarFeature;
    A::State initial;
    initial.sidebarWidth = 200;
    Root root(initial);
    // Offsets are measured from the width at the start of the drag, not added up. The first move
    // stores 200 as that start, and 160 is not taken over. 300 is refused too, while 200 + 60 =
    // 260 is accepted. Had the offsets been added up, the last one would have given a different
    // width.
    root->send(A::SidebarAction{S::SidebarResized{-40}}, [](A::State& s) { s.previousSidebarWidth = 200; }); // 160
    root->send(A::SidebarAction{S::SidebarResized{100}}); // 300
    root->send(A::SidebarAction{S::SidebarResized{60}}, [](A::State& s) { s.sidebarWidth = 260; });
    root->send(A::SidebarAction{S::PerformSidebarResize{}});
    // Ending the drag makes 260 the starting width for the next one, and the save follows from
    // this step.
    root->receive(A::PerformSidebarResize{}, [](A::State& s) { s.previousSidebarWidth = 260; });
    root->receive(A::SaveSideBarSize{});
    root->finish();
    EXPECT_EQ(root.fakes.defaults->value(UserDefaultsKeys::sideBarSize), QVariant::fromValue(260.0f));
}

TEST(AppFeatureSidebar, PeekOpensFromTheBorderAndClosesFromTheSidebar)
{
    A::State initial;
    initial.showSidebar.set(false);
    Root root(initial);
    // Hovering the sidebar does not open the peek. The screen border opens it, and leaving the
    // border keeps it open so that the pointer can move onto the sidebar. Leaving the sidebar
    // closes it.
    root->send(A::SidebarAction{SidebarFeature::HoveredSidebarPeek{true}});
    root->send(A::HoveredLeftScreenBorder{true}, [](A::State& s) { s.showSidebarPeek = true; });
    root->send(A::HoveredLeftScreenBorder{false});
    root->send(A::SidebarAction{SidebarFeature::HoveredSidebarPeek{false}}, [](A::State& s) { s.showSidebarPeek = false; });
    root->send(A::SidebarAction{SidebarFeature::SettingsButtonTapped{}},
               [](A::State& s) { s.selectedPage.set(Panel::profile()); });
    root->send(A::FullScreenToggled{true}, [](A::State& s) {
        // The root passes the flag on to both child states, so the three must change together.
        s.isAppInFullScreen = s.detailColumnState.isAppInFullScreen = s.sidebarState.isAppInFullScreen = true;
    });
    root->finish();
}

TEST(AppFeatureChildren, AnyProfileActionRechecksTheSignIn)
{
    A::State initial;
    initial.authState = signedIn();
    initial.onboardingComplete = true;
    Root root(initial);
    *root.fakes.authState = signedIn();
    root->send(A::DetailColumnAction{DetailColumnFeature::SettingsAction{
        SettingsFeature::ProfileAction{ProfileFeature::UpdateUserStrings{}}}});
    // The onboarding state is rebuilt before the account is read again, although the user is
    // signed in and onboarding is complete.
    root->receive(A::ResetOnboarding{}, [](A::State& s) {
        s.onboardingState.authState.user.memberSince = fixedNow(); // a fresh flow joins at the store's now
    });
    root->receive(A::UpdateAuthState{signedIn()}); // the main layout stays
    root->finish();
    ASSERT_TRUE(root.fakes.tasks->drain());
}

} // namespace
