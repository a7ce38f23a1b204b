/*
 * Builds the event editor's two side lists as real widgets, clicks their rows with synthetic mouse
 * events and reads back row IDs, marks and reported values. The calendar tests publish a list with
 * setCalendars before building a picker, since the picker itself is given only a selected ID and a
 * callback and takes its rows from that shared list. The location test instead drives a store
 * whose reducer is wrapped, so that actions are logged before the real reducer handles them.
 */
#include "Events/Feature/EventTestSupport.h"

#include "Components/Support.h"

#include "Components/Buttons/PickerButton.h"
#include "Events/CalendarPickerView.h"
#include "Events/LocationSuggestionListView.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace EventTest;

namespace {

QStringList headerTexts(const CalendarPickerView& picker)
{
    QStringList texts;
    for (QLabel* header : picker.headers())
        texts << header->text();
    return texts;
}

// The event editor's floating panel the list is shown on: the overlay's dark colour.
class OverlayHost : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::overlayBackground()); }
};

const CalendarSource apple = CalendarSource::appleCalendar();
const CalendarSource ada = CalendarSource::googleCalendar(QStringLiteral("ada@x.org"));
const CalendarSource bo = CalendarSource::googleCalendar(QStringLiteral("bo@x.org"));

TEST(CalendarPickerViewTest, OffersTheWritableCalendarsOfEachSourceInTheirOrder)
{
    struct Case {
        const char* name;
        QList<UserCalendar> calendars;
        QStringList headers;
        QStringList rows;
    };
    // In "both", r and f drop out because their roles cannot write. h moves to the front because
    // Apple comes before Google. The Google rows keep their input order g2, g1, g3 under one
    // header, so the two accounts bo and ada are not grouped apart.
    const QList<Case> cases = {
        {"both",
         {calendar("g2", AccessRole::writer, bo), calendar("h", AccessRole::owner, apple), calendar("r", AccessRole::reader, apple),
          calendar("g1", AccessRole::owner, ada), calendar("f", AccessRole::freeBusyReader, ada),
          calendar("g3", AccessRole::owner, bo)},
         {"Apple Calendar", "Google Calendar"},
         {"h", "g2", "g1", "g3"}},
        {"onlyOnline", {calendar("r", AccessRole::reader, apple), calendar("g1", AccessRole::owner, ada)}, {"Google Calendar"}, {"g1"}},
        {"onlyReadOnly", {calendar("r", AccessRole::reader, apple), calendar("f", AccessRole::freeBusyReader, ada)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCalendars(c.calendars);
        CalendarPickerView picker(QStringLiteral("h"), {});
        EXPECT_EQ(headerTexts(picker), c.headers);
        EXPECT_EQ(picker.rowIDs(), c.rows);
    }
}

TEST(CalendarPickerViewTest, AClickMarksTheRowAndReportsItEveryTime)
{
    setCalendars({calendar("h", AccessRole::owner, apple, "Home"), calendar("w", AccessRole::writer, apple, "Work"),
                  calendar("r", AccessRole::reader, apple, "Holidays"), calendar("g1", AccessRole::owner, ada, "Ada")});
    QStringList reported;
    // The event's calendar is read-only: no row is marked.
    OverlayHost host;
    // The layout gives the picker to host, which deletes it. The callback holds reported by
    // reference, so reported is declared before host and outlives the picker.
    auto* picker = new CalendarPickerView(QStringLiteral("r"), [&](const QString& id) { reported << id; });
    (new QVBoxLayout(&host))->addWidget(picker);
    host.resize(200, 400);
    host.show();
    for (PickerButton* row : picker->rows())
        EXPECT_FALSE(row->isSelected());
    ComponentTest::screenshots(&host, QStringLiteral("CalendarPickerView"));
    QTest::mouseClick(picker->rows()[1], Qt::LeftButton);
    // The row is already marked by the first click. The second one must still reach the callback,
    // which is why "w" is expected twice.
    QTest::mouseClick(picker->rows()[1], Qt::LeftButton);
    EXPECT_EQ(reported, (QStringList{"w", "w"}));
    EXPECT_TRUE(picker->rows()[1]->isSelected());
    EXPECT_FALSE(picker->rows()[0]->isSelected());

    // Without a callback the mark still moves.
    CalendarPickerView silent(QStringLiteral("h"), {});
    silent.show();
    // Index 2 is g1, not r: the read-only calendar gets no row, so the rows are h, w, g1.
    QTest::mouseClick(silent.rows()[2], Qt::LeftButton);
    EXPECT_EQ(silent.selectedCalendarID(), "g1");
    // The list follows the shared calendars.
    setCalendars({calendar("h", AccessRole::owner, apple, "Home")});
    // The rows may be rebuilt on a later event turn, so the new list is polled for instead of
    // being read straight after setCalendars.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return silent.rowIDs() == QStringList{"h"}; }));
}

TEST(LocationSuggestionListViewTest, TheTypedTextComesFirstAndASuggestionWithoutPlaceSendsNothing)
{
    auto log = std::make_shared<QList<LocationSuggestionListFeature::Action>>();
    const auto list = LocationSuggestionListFeature::body();
    arch::Store<LocationSuggestionListFeature> store(
        LocationSuggestionListFeature::State{},
        [log, list](LocationSuggestionListFeature::State& s, const LocationSuggestionListFeature::Action& a) {
            // Logging comes before handling, so an action counts even if the real reducer does
            // nothing with it.
            log->append(a);
            return list(s, a);
        });
    LocationCompleter::Options options;
    // A loopback address keeps lookups on this machine.
    options.baseURL = QUrl(QStringLiteral("http://127.0.0.1:1"));
    auto* service = new LocationService(options);
    LocationSuggestionListView view(store, service, QStringLiteral("  Main St "));
    view.show();
    ASSERT_EQ(view.rows().size(), 1);
    EXPECT_EQ(view.rows()[0]->accessibleName(), "  Main St ");
    // This completer is not the one inside the service and was given no query. The checks at the
    // end make sure that its answer leaves the typed text in both the view and the service's own
    // completer.
    LocationCompleter completer(options);
    // A service answer, as the completer hands it over.
    service->completerDidUpdateResults(completer);
    QTest::mouseClick(view.rows()[0], Qt::LeftButton);
    // Exactly one entry also shows that neither showing the view nor the service's answer sent an
    // action. The title keeps the typed spaces on both sides.
    ASSERT_EQ(log->size(), 1);
    EXPECT_EQ(std::get<LocationSuggestionListFeature::LocationSelected>(log->at(0)).location,
              StructuredLocation::withTitle(QStringLiteral("  Main St ")));
    EXPECT_EQ(view.search(), "  Main St ");
    EXPECT_EQ(service->completer().queryFragment(), "  Main St ");
}

} // namespace
