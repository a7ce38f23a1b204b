/*
 * Tests the reducers of the clear button and the draggable row, the view that draws the clear
 * button's state, and the timed warnings. The reducers run in a TestStore, where each sent action
 * comes with the state change expected of it. The view runs on a real store, so that a pointer
 * event can be followed from widget to action to new state and back to the colour drawn. Warnings
 * sit in one shared value that outlives a test, so each test that shows one waits for it to be
 * cleared before it ends.
 */
#include "Arch/TestStore.h"
#include "Components/ClearButton/ClearButton.h"
#include "Components/Lists/DraggableListRowFeature.h"
#include "Components/Warning/WarningHelper.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"
#include "Support.h"
#include "Support/TestEnvironment.h"

#include <QHBoxLayout>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace ComponentTest;
using namespace std::chrono_literals;

namespace {

TEST(ClearButtonFeature, HoverIsStoredAndClicksChangeNothing)
{
    arch::TestStore<ClearButton> store;
    // The closure makes the expected change on the state. An action sent without a closure, like
    // the click below, is expected to leave the state as it was.
    store.send(ClearButton::UpdateIsHovering{true}, [](ClearButton::State& s) { s.isHovering = true; });
    store.send(ClearButton::ButtonClicked{});
    store.send(ClearButton::UpdateIsHovering{false}, [](ClearButton::State& s) { s.isHovering = false; });
    store.finish();
}

TEST(ClearButtonView, DrawsTheStateAndSendsHoverAndClick)
{
    // A real store whose reducer also records what the view sends.
    auto sent = std::make_shared<QList<ClearButton::Action>>();
    // The reducer holds the shared list by value, so the list lives as long as the reducer does.
    // Each action is recorded before it is handed to the real reducer.
    arch::Store<ClearButton> store(ClearButton::State{},
                                   [sent](ClearButton::State& s, const ClearButton::Action& a) {
                                       sent->append(a);
                                       return ClearButton::reduce(s, a);
                                   });
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    auto* view = new ClearButtonView(store);
    row->addWidget(view);
    host.resize(240, 60);
    host.show();

    EXPECT_EQ(view->width(), 240 - 2 * row->contentsMargins().left()); // standard: stretches
    EXPECT_EQ(view->titleColor(), QColor(Qt::black));
    EXPECT_TRUE(near(view->backgroundColor(), Theme::withOpacity(Theme::customLightGray(), 0.15), 1));
    screenshots(&host, QStringLiteral("ClearButton"));

    hover(view, true);
    EXPECT_TRUE(store.state().isHovering);
    EXPECT_TRUE(near(view->backgroundColor(), Theme::withOpacity(Theme::customAccent(), 0.1), 1));
    QTest::mouseClick(view, Qt::LeftButton);
    hover(view, false);
    // An ASSERT, because the lines below index three entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(sent->size(), 3);
    EXPECT_EQ(sent->at(0), ClearButton::Action(ClearButton::UpdateIsHovering{true}));
    EXPECT_EQ(sent->at(1), ClearButton::Action(ClearButton::ButtonClicked{}));
    EXPECT_EQ(sent->at(2), ClearButton::Action(ClearButton::UpdateIsHovering{false}));
    EXPECT_FALSE(store.state().isHovering);

    // Selected wins over hover; none and false look the same.
    ClearButton::State selected;
    selected.selected = true;
    selected.isHovering = true;
    // Both flags are set and the result is the 0.35 accent, not the 0.1 that hover alone gives.
    ClearButtonView selectedView{arch::Store<ClearButton>(selected)};
    EXPECT_TRUE(near(selectedView.backgroundColor(), Theme::withOpacity(Theme::customAccent(), 0.35), 1));
    ClearButton::State unselected;
    unselected.selected = false;
    ClearButtonView unselectedView{arch::Store<ClearButton>(unselected)};
    // The first view serves as the reference for a selection that was not set. This works only
    // because its hover has ended by now.
    EXPECT_EQ(unselectedView.backgroundColor(), view->backgroundColor());

    // Without a counted alignment it hugs its content: 8 and 9 points of padding.
    ClearButton::State hugging;
    hugging.alignment = Qt::AlignTop | Qt::AlignLeft;
    ClearButtonView huggingView{arch::Store<ClearButton>(hugging)};
    EXPECT_FALSE(huggingView.fillsWidth());
    const QFont f = customFont(TextStyle::Headline, QFont::Medium);
    EXPECT_NEAR(huggingView.sizeHint().width(), QFontMetricsF(f).horizontalAdvance(QStringLiteral("Clear")) + 16, 1);
}

TEST(DraggableListRowFeature, LongPressTogglesAndDragEndClears)
{
    using F = DraggableListRowFeature;
    // Walks through both values of canDrag. A long press flips it, dragging leaves it alone, and
    // the end of a drag sets it to false, which changes nothing when it is false already.
    arch::TestStore<F> store;
    store.send(F::LongPressEnded{}, [](F::State& s) { s.canDrag = true; });
    store.send(F::DraggedRow{});
    store.send(F::LongPressEnded{}, [](F::State& s) { s.canDrag = false; });
    store.send(F::DragEnded{});
    store.send(F::LongPressEnded{}, [](F::State& s) { s.canDrag = true; });
    store.send(F::DragEnded{}, [](F::State& s) { s.canDrag = false; });
    store.finish();
}

class WarningTest : public testing::Test {
protected:
    // Time moves only when a test advances this clock, so the three seconds of a warning cost no
    // real waiting. Each test gets a new clock.
    std::shared_ptr<arch::TestClock> clock = arch::testMainQueue();
};

TEST_F(WarningTest, HeldForThreeSecondsThenCleared)
{
    showWarning(QStringLiteral("Could not save"), std::nullopt, WarningType::error);
    ASSERT_TRUE(SharedKey::warning().value().has_value());
    // The order differs from the call above: showWarning takes the title first, while Warning
    // holds the optional text first and the title second.
    EXPECT_EQ(*SharedKey::warning().value(), (Warning{std::nullopt, QStringLiteral("Could not save"), WarningType::error}));
    // 2999 ms keeps the warning and 1 ms more, 3000 in all, ends it, which pins the limit to the
    // millisecond.
    clock->advance(2999ms);
    EXPECT_TRUE(SharedKey::warning().value().has_value());
    clock->advance(1ms);
    ASSERT_TRUE(TestSupport::waitUntil([] { return !SharedKey::warning().value().has_value(); }));
}

TEST_F(WarningTest, ANewerWarningIsNotClearedByTheOlderTimer)
{
    showWarning(QStringLiteral("First"), QStringLiteral("one"), WarningType::info);
    clock->advance(2s);
    showWarning(QStringLiteral("Second"), std::nullopt, WarningType::warning);
    clock->advance(1s); // the first timer ends here
    // Gives a late clearing by the first timer the chance to arrive. Without it the check could
    // pass merely by being early.
    QTest::qWait(20);
    ASSERT_TRUE(SharedKey::warning().value().has_value());
    EXPECT_EQ(SharedKey::warning().value()->title.key, QStringLiteral("Second"));
    // The second warning came at 2 s and the clock stood at 3 s, so this reaches 5 s, exactly
    // three seconds after it was shown.
    clock->advance(2s); // the second's own three seconds
    ASSERT_TRUE(TestSupport::waitUntil([] { return !SharedKey::warning().value().has_value(); }));
}

TEST_F(WarningTest, CallableFromAnotherThread)
{
    // A worker has no dependency scope: it passes the clock it holds.
    QThread* worker = QThread::create(
        [clock = clock] { showWarning(QStringLiteral("From a worker"), std::nullopt, WarningType::info, clock); });
    worker->start();
    // This blocks the main thread until the worker is done, so showWarning must not wait for the
    // main thread to answer, or both would hang. The value is read right after, so it must be set
    // before the call returns.
    worker->wait();
    delete worker;
    EXPECT_EQ(SharedKey::warning().value()->title.key, QStringLiteral("From a worker"));
    // The sleep may be registered later than the call. If the clock were advanced first, the sleep
    // would start at the new time and those three seconds would be lost.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return clock->pendingSleeps() == 1; }));
    clock->advance(3s);
    ASSERT_TRUE(TestSupport::waitUntil([] { return !SharedKey::warning().value().has_value(); }));
}

TEST(WarningType, RawValues)
{
    for (WarningType t : {WarningType::info, WarningType::warning, WarningType::error})
        EXPECT_EQ(fromRawValue<WarningType>(rawValue(t)), t);
    EXPECT_EQ(rawValue(WarningType::warning), QStringLiteral("warning"));
    // The lookup is case-sensitive, and an unknown string gives no value instead of a default.
    EXPECT_FALSE(fromRawValue<WarningType>(QStringLiteral("Error")).has_value());
}

} // namespace
