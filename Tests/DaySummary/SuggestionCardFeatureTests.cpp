/*
 * Drives the card's reducer through a TestStore and checks what dismissing and the action button
 * do to the state, the stored user and the recorded cloud saves. Each test builds a state with
 * card(), hands it to store(), sends actions and ends with finish(). The reducer gets the
 * fixture's manager through SwiftDataProvider, so what it writes can be read back from
 * manager.database.
 */
#include "Data/Cases/Builders.h"
#include "Data/Cases/StoreTestSupport.h"

#include "Arch/TestStore.h"
#include "DaySummary/Assistant/SuggestionCardFeature.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/RecordingNotificationCenter.h"

#include <gtest/gtest.h>

using F = SuggestionCardFeature;
using StoreTest::wait;

namespace {

F::State card(const QString& id, SuggestionType type)
{
    F::State s;
    s.id = id;
    s.cardType = type;
    s.title = "What's new";
    return s;
}

class SuggestionCardTest : public ::testing::Test {
protected:
    TestSupport::RecordingNotifications notifications;
    TestSupport::RecordingCloud cloud;
    DataManager manager = DataManager::make(false);

    std::unique_ptr<arch::TestStore<F>> store(F::State state)
    {
        DataManager m = manager;
        return std::make_unique<arch::TestStore<F>>(state, [m](arch::DependencyValues& d) { d.set<SwiftDataProvider>(m); });
    }
};

TEST_F(SuggestionCardTest, DismissingTheNewFeaturesCardRecordsTheNoticeWhateverIdItCarries)
{
    UserInfo user = Build::user("U");
    user.updateNotification = "0.9";
    wait(manager.database->addUser(user));
    auto s = store(card("Build1", SuggestionType::newFeatures));
    // The action carries an id unlike the card's; the notice expected below is the card's own,
    // Build1, in place of 0.9.
    s->send(F::DismissButtonTapped{"something else"});
    s->finish();
    EXPECT_EQ(wait(manager.database->fetchUsers()).first().updateNotification, "Build1");
    // Stops the test when nothing was saved, because last() must not be called on an empty list.
    ASSERT_FALSE(cloud.usersSaved().isEmpty());
    EXPECT_EQ(cloud.usersSaved().last().updateNotification, "Build1");
}

TEST_F(SuggestionCardTest, OtherCardsDismissWithoutWork)
{
    for (const F::State& state : {card("Build2", SuggestionType::newFeatures), card("Build1", SuggestionType::weather),
                                  card("Build1", SuggestionType::birthdays)}) {
        // The recorder is shared by the three rounds, so a save by any of them fails the check
        // after the loop.
        auto s = store(state);
        s->send(F::DismissButtonTapped{"Build1"});
        s->finish();
    }
    EXPECT_TRUE(cloud.usersSaved().isEmpty());
}

TEST_F(SuggestionCardTest, TheActionButtonOpensTheSheetEvenWhenOpen)
{
    auto s = store(card("Build1", SuggestionType::newFeatures));
    s->send(F::ActionButtonTapped{}, [](F::State& st) { st.showSheet = true; });
    // The sheet is already open, so a second tap comes without a change lambda: the state must
    // stay as it is.
    s->send(F::ActionButtonTapped{});
    s->send(VEL_BINDING(F::State, showSheet, false), [](F::State& st) { st.showSheet = false; });
    s->finish();
}

} // namespace
