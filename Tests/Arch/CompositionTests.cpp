/*
 * Checks how features combine: rows in a list, an optional detail, a presented sheet, nested
 * action helpers and field bindings. The closure given to send or receive states the expected
 * change of state, and the parent's log lines show what it saw when its turn came. Delayed effects
 * wait on the test clock, so they move only when a test advances it, and finish() closes a test
 * whose effects must all have ended.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

using namespace arch;
using L = ListFeature;
using C = CounterFeature;

namespace {
// Wraps a row's action with its id, the form in which the list receives it.
L::Action rowAction(const QString& id, RowFeature::Action action)
{
    return L::Rows{{id, action}};
}
L::State listWithRows()
{
    L::State state;
    state.rows = IdentifiedArray<RowFeature::State>{row("a"), row("b")};
    return state;
}
} // namespace

TEST(Composition, forEachRunsTheElementFirstThenTheParent)
{
    TestStore<L> store(listWithRows());
    // The log says 1 tap because the row has already counted it; a parent running first would log
    // 0.
    store.send(rowAction("b", RowFeature::Tap{}), [](L::State& s) {
        s.rows.update("b", [](RowFeature::State& r) { r.taps = 1; });
        s.log << "parent saw row b with 1 taps";
    });
}

TEST(Composition, forEachIgnoresUnknownIds)
{
    TestStore<L> store(listWithRows());
    // The parent still runs and logs -1 for a row it cannot find; no row changes.
    store.send(rowAction("zzz", RowFeature::Tap{}), [](L::State& s) { s.log << "parent saw row zzz with -1 taps"; });
}

TEST(Composition, forEachCancelsTheEffectsOfARemovedElement)
{
    TestStore<L> store(listWithRows());
    store.send(rowAction("a", RowFeature::TapLater{}), [](L::State& s) { s.log << "parent saw row a with 0 taps"; });
    store.send(rowAction("b", RowFeature::TapLater{}), [](L::State& s) { s.log << "parent saw row b with 0 taps"; });
    store.send(L::RemoveRow{"a"}, [](L::State& s) { s.rows.remove("a"); });
    // Both delayed taps were started before row a was removed. This advance makes b's tap due, and
    // a tap from a would turn up as an action the test does not expect.
    testClock()->advance(500ms);
    store.receive(rowAction("b", RowFeature::Tap{}), [](L::State& s) {
        s.rows.update("b", [](RowFeature::State& r) { r.taps = 1; });
        s.log << "parent saw row b with 1 taps";
    });
    store.finish();
}

TEST(Composition, ifLetRunsTheChildFirstAndDropsActionsForAnAbsentChild)
{
    TestStore<L> store;
    // Absent: the child does not run; the parent still sees the action.
    store.send(L::Detail{C::Increment{}}, [](L::State& s) { s.log << "parent saw detail at -1"; });
    store.send(L::OpenDetail{}, [](L::State& s) { s.detail = C::State{}; });
    store.send(L::Detail{C::Increment{}}, [](L::State& s) {
        s.detail->count = 1;
        s.log << "parent saw detail at 1"; // after the child ran
    });
}

TEST(Composition, ifLetCancelsChildEffectsWhenTheChildGoes)
{
    TestStore<L> store;
    store.send(L::OpenDetail{}, [](L::State& s) { s.detail = C::State{}; });
    store.send(L::Detail{C::Fetch{}}, [](L::State& s) { s.detail->isLoading = true; });
    // Proves that the fetch is running, so its absence after the close comes from the
    // cancellation.
    EXPECT_EQ(store.inFlightEffects(), 1);
    store.send(L::CloseDetail{}, [](L::State& s) { s.detail.reset(); });
    store.finish(); // ended without moving the clock
    // Gives a fetch that survived the close time to answer; nothing may arrive.
    testClock()->advance(2s);
    drainEventLoop();
    EXPECT_EQ(store.pendingReceived(), 0);
}

TEST(Composition, aPresentedChildCanDismissItself)
{
    TestStore<L> store;
    store.send(L::OpenSheet{}, [](L::State& s) { s.sheet = C::State{}; });
    store.send(L::Sheet{Presented<C::Action>{C::Fetch{}}}, [](L::State& s) { s.sheet->isLoading = true; });
    // Close changes no state by itself. The dismissal comes back as a separate action, and the
    // sheet is cleared only when that is received.
    store.send(L::Sheet{Presented<C::Action>{C::Close{}}});
    store.receive(L::Sheet{PresentationDismiss{}}, [](L::State& s) { s.sheet.reset(); });
    store.finish(); // the fetch was cancelled with the sheet
}

TEST(Composition, nestedCaseHelpersExtractAndEmbed)
{
    // The search is wrapped twice, as a counter action and then as the list's Detail case; extract
    // walks the same path inwards.
    const L::Action action = embed<L::Detail>(C::Action(C::Search{"x"}));
    ASSERT_NE(extract<L::Detail>(action), nullptr);
    const auto* search = extract<L::Detail, C::Search>(action);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->query, "x");
    // Right outer case, wrong inner one: null. The extra parentheses keep the comma between the
    // template arguments from splitting the macro's arguments.
    EXPECT_EQ((extract<L::Detail, C::Fetch>(action)), nullptr);
    EXPECT_EQ(extract<L::Rows>(action), nullptr);

    const AppFeature::Action deep = embed<AppFeature::List>(L::Action(embed<L::Detail>(C::Action(C::Increment{}))));
    EXPECT_NE((extract<AppFeature::List, L::Detail, C::Increment>(deep)), nullptr);
}

TEST(Composition, bindingsSetNestedFieldsAndCompareByFieldAndValue)
{
    const auto title = VEL_BINDING(L::State, area.title, QStringLiteral("Home"));
    EXPECT_EQ(title, VEL_BINDING(L::State, area.title, QStringLiteral("Home")));
    EXPECT_NE(title, VEL_BINDING(L::State, area.title, QStringLiteral("Work")));
    // The field counts as well as the value: 1 in one field is not equal to the text "1" in
    // another.
    EXPECT_NE(VEL_BINDING(L::State, area.order, 1), VEL_BINDING(L::State, area.title, QStringLiteral("1")));
    EXPECT_EQ(title.path(), "area.title");
    ASSERT_NE(title.value<QString>(), nullptr);
    EXPECT_EQ(*title.value<QString>(), "Home");
    EXPECT_TRUE(describe(L::Action(title)).contains("area.title"));

    TestStore<L> store;
    // A binding is sent as an action like the others; the parent sees it after the field is set
    // and logs its path.
    store.send(title, [](L::State& s) {
        s.area.title = "Home";
        s.log << "bound area.title";
    });
}
