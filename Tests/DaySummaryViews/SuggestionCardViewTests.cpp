/*
 * Checks the suggestion card as a live widget: its unseen and seen looks, its dismissal and the
 * sheet it opens. The summary reaches the card through the shared daySummary key, so the tests set
 * `shared` before or after host() and look at how the widgets react. host() puts the card in a
 * shown window, wired to the fixture's recording cloud and network monitor, and markers() flattens
 * the sheet's timeline into pairs that can be compared in one go.
 */
#include "Components/Support.h"

#include "Components/Animation/AnimationView.h"
#include "Components/Buttons/VelIconButton.h"
#include "DaySummary/Card/CheckpointDetail.h"
#include "DaySummary/Card/SuggestionCardView.h"
#include "Models/SharedKeys.h"
#include "Support/Cloud/RecordingCloud.h"
#include "Support/TestEnvironment.h"
#include "Utilities/NetworkMonitor.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using TestSupport::waitUntil;

namespace {

const QTimeZone newYork("America/New_York");

// The description follows from the title: "Dentist" gives "About dentist". An event without an
// emoji makes the sheet fall back to its 🌟 marker.
DayEvent event(const QString& id, const QString& title, std::optional<QString> emoji = std::nullopt)
{
    return DayEvent{id, title, QStringLiteral("About ") + title.toLower(), std::move(emoji), false};
}

// Three highlights, two upcoming events, one class and no meetings set. The timeline test lists
// the markers of exactly these entries in order, so a change here has to be carried over there.
DaySummary summary(bool seen)
{
    DaySummary s;
    s.id = "U";
    s.creationDate = Date::fromQDateTime(QDateTime(QDate(2026, 12, 15), QTime(19, 30), newYork));
    s.onThisDay = "On this day in 1791 the Bill of Rights came into force.";
    s.classes = {"Piano at 17:00"};
    s.importantEvents = QList<DayEvent>{event("1", "Launch day", QStringLiteral("🚀")), event("2", "Dentist"),
                                        event("3", "Call grandma", QStringLiteral("📞"))};
    s.upcoming = QList<DayEvent>{event("4", "Train to Boston", QStringLiteral("🚆")), event("5", "Year-end review")};
    s.seen = seen;
    return s;
}

class SuggestionCardViewTest : public ::testing::Test {
protected:
    TestSupport::RecordingCloud cloud;
    NetworkMonitor monitor;
    // The same shared value the card watches: setting it also changes a card that is already on
    // screen.
    arch::Shared<std::optional<DaySummary>> shared = SharedKey::daySummary();

    // The card at the width the Today screen gives it.
    std::unique_ptr<QWidget> host(SuggestionCardView*& card)
    {
        auto window = std::make_unique<QWidget>();
        window->resize(520, 200);
        auto* layout = new QHBoxLayout(window.get());
        // The window is the card's parent and owns it, so `card` is valid only while the returned
        // window lives.
        card = new SuggestionCardView(cloud.client, &monitor, window.get());
        // Top alignment keeps the card from being stretched to the window's height, while the
        // stretch of 1 offers it the full width.
        layout->addWidget(card, 1, Qt::AlignTop);
        window->show();
        return window;
    }
    static QList<std::pair<QString, bool>> markers(QWidget* content)
    {
        // One pair for each marker, in the order findChildren() meets them: the emoji, or a bullet
        // if it has none, and whether the marker shows its handle.
        QList<std::pair<QString, bool>> out;
        for (CheckpointDetail* marker : content->findChildren<CheckpointDetail*>())
            out.append({marker->emoji().value_or("•"), marker->showHandle()});
        return out;
    }
};

TEST_F(SuggestionCardViewTest, AnUnseenSummaryAnnouncesItselfWithDismiss)
{
    shared.set(summary(false));
    SuggestionCardView* card = nullptr;
    auto window = host(card);
    EXPECT_TRUE(card->isUnseen());
    EXPECT_TRUE(card->messageLabel()->isVisible());
    EXPECT_TRUE(card->dismissButton()->isVisible());
    const QFontMetricsF metrics(card->messageLabel()->font());
    // Widget heights are whole pixels, so the limit is rounded down: a line spacing of 17.6 gives
    // 35.2 for two lines and a limit of 35.
    EXPECT_GE(card->messageLabel()->height(), qFloor(metrics.lineSpacing() * 2)); // two lines held for one
    EXPECT_GT(card->width(), 400);
    ComponentTest::screenshots(card, QStringLiteral("day-summary-card"));

    // The change is made in place, and the three checks after it do not wait: label and button
    // must be gone at once.
    shared.withLock([](std::optional<DaySummary>& s) { s->seen = true; });
    EXPECT_FALSE(card->isUnseen());
    EXPECT_FALSE(card->messageLabel()->isVisible());
    EXPECT_FALSE(card->dismissButton()->isVisible());
    // The width may take a while to shrink, so it is polled instead of read once.
    ASSERT_TRUE(waitUntil([&] { return card->width() < 300; }));
    ComponentTest::screenshots(card, QStringLiteral("day-summary-card-seen"));
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    EXPECT_TRUE(card->showSheet()); // a seen summary still opens
}

// Dismiss marks the summary seen here, whatever the cloud answers.
TEST_F(SuggestionCardViewTest, DismissCollapsesTheCardEvenWhenTheCloudFails)
{
    for (bool cloudFails : {false, true}) {
        SCOPED_TRACE(cloudFails);
        shared.set(summary(false));
        // The cloud starts with the unseen summary, so the fetch below tells whether the dismissal
        // arrived: seen turns true after a good save and stays false after a failed one.
        QCoro::waitFor(cloud.client->userClient->saveDaySummary(summary(false)));
        // Armed only now, because the save above would otherwise use up the failure.
        if (cloudFails)
            cloud.documents->failNext("daySummaries", std::make_exception_ptr(std::runtime_error("sync off")));
        SuggestionCardView* card = nullptr;
        auto window = host(card);
        // Capturing starts before the click, so whatever the dismissal prints up to the end of the
        // wait counts against the empty output expected below.
        testing::internal::CaptureStdout();
        QTest::mouseClick(card->dismissButton(), Qt::LeftButton, {}, card->dismissButton()->rect().center());
        EXPECT_FALSE(card->showSheet()); // Dismiss does not open the sheet
        EXPECT_TRUE(shared.value()->seen);
        EXPECT_FALSE(card->isUnseen());
        EXPECT_FALSE(card->dismissButton()->isVisible());
        const bool cloudSeen = cloudFails ? false : true;
        ASSERT_TRUE(waitUntil([&] {
            return QCoro::waitFor(cloud.client->userClient->fetchDaySummary()).seen == cloudSeen;
        }));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST_F(SuggestionCardViewTest, TheSheetIsATimelineOfHighlightsOverviewAndUpcoming)
{
    shared.set(summary(false));
    SuggestionCardView* card = nullptr;
    auto window = host(card);
    // The click has to land on the card itself, near its top left corner; one on Dismiss would
    // leave the sheet closed.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 12));
    ASSERT_TRUE(card->showSheet());
    QWidget* content = card->sheetContent();
    ASSERT_NE(content, nullptr);
    // Each section opens with a bullet marker. "Dentist" and "Year-end review" have no emoji and
    // appear as 🌟.
    const QList<std::pair<QString, bool>> expected = {
        {"•", true},  {"🚀", true}, {"🌟", true}, {"📞", false}, // Highlights: the last has no line
        {"•", true},  {"🍃", true}, {"🎒", true},                // Overview: no meetings group
        {"•", true},  {"🚆", true}, {"🌟", false},              // Upcoming
    };
    EXPECT_EQ(markers(content), expected);
    QStringList texts;
    for (QLabel* label : content->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("1 classes"));
    EXPECT_FALSE(texts.contains("0 meetings"));
    EXPECT_TRUE(texts.contains("Created at 19:30"));
    EXPECT_TRUE(texts.contains("That's it for today! ✨"));
    QWidget* sheet = content->window();
    sheet->resize(560, 900);
    ComponentTest::screenshots(sheet, QStringLiteral("day-summary-sheet"));

    // A later summary without lists starts with the Overview and ends with the footer.
    DaySummary bare = summary(false);
    // An empty list here and nullopt on the next line are two forms of having no events; the sheet
    // must drop the section for both.
    bare.importantEvents = QList<DayEvent>();
    bare.upcoming = std::nullopt;
    bare.classes.clear();
    bare.onThisDay.clear();
    shared.set(bare);
    // The 🎒 marker goes away with the classes, while 🍃 stays although onThisDay is empty.
    const QList<std::pair<QString, bool>> overviewOnly = {{"•", true}, {"🍃", true}};
    // The content is asked for again, as the new summary may have replaced the widget behind
    // `content`.
    EXPECT_EQ(markers(card->sheetContent()), overviewOnly);

    // Takes the first icon button found in the sheet, which has to be the closing one; another
    // icon button ahead of it would break this step.
    sheet->findChild<VelIconButton*>()->click();
    ASSERT_TRUE(waitUntil([&] { return !card->showSheet(); }));
}

TEST_F(SuggestionCardViewTest, WithoutASummaryTheSheetWaitsOrSaysItIsOffline)
{
    // No summary is set here, so the test depends on the shared value being empty when it starts.
    SuggestionCardView* card = nullptr;
    auto window = host(card);
    EXPECT_TRUE(card->isUnseen());
    card->openSheet();
    ASSERT_NE(card->sheetContent(), nullptr);
    EXPECT_NE(card->sheetContent()->findChild<LoaderView*>(), nullptr);
    ComponentTest::screenshots(card->sheetContent()->window(), QStringLiteral("day-summary-sheet-generating"));
    // The monitor is fed by hand. The open sheet must swap the loader for the offline notice, and
    // back again below, without being reopened.
    monitor.pathUpdated(QNetworkInformation::Reachability::Disconnected);
    EXPECT_EQ(card->sheetContent()->findChild<LoaderView*>(), nullptr);
    EXPECT_NE(card->sheetContent()->findChild<QWidget*>("offline"), nullptr);
    ComponentTest::screenshots(card->sheetContent()->window(), QStringLiteral("day-summary-sheet-offline"));
    monitor.pathUpdated(QNetworkInformation::Reachability::Online);
    EXPECT_NE(card->sheetContent()->findChild<LoaderView*>(), nullptr);
}

} // namespace
