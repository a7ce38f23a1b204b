/*
 * Checks how an event block derives its geometry and colours, follows an edge drag and writes the
 * result to a local calendar. The feature tests call the reducer on a bare state, while the
 * fixture tests write an .ics file, load the day and send actions to a store. A resize takes two
 * stages: drag actions change the block alone, then PerformLengthUpdate saves the new time, and a
 * failure restores the block and raises the shared warning. Selection, dragged events and the
 * warning are shared state, so tests set or clear what they rely on.
 */
#include "BlockTestSupport.h"

#include "Planner/Event/EventUtils.h"
#include "Style/Theme/Theme.h"
#include "VelCore/DesignSystem/VelCoreAssets.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsFeature.h"

#include <QFile>

#include <cmath>
#include <QMutex>

using namespace BlockTest;
using namespace PlannerTest;
using EF = EventFeature;

namespace {

// Writes one file with a daily series from 09:00 to 10:00 New York time on 4, 5 and 6 March 2025.
// The home folder must exist, since opening a file does not create it. A failed ASSERT leaves this
// helper but not the calling test.
void writeSeries(const QString& root, const QString& uid)
{
    const QString body = QStringLiteral(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
        "DTSTAMP:20250101T000000Z\r\nDTSTART;TZID=America/New_York:20250304T090000\r\n"
        "DTEND;TZID=America/New_York:20250304T100000\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Daily\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n")
                             .arg(uid);
    QFile file(root + QStringLiteral("/home/") + uid + QStringLiteral(".ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body.toUtf8());
}

// The messages logged while it lives.
class LogCapture {
public:
    // Qt has one message handler per process, so captures must not overlap: s_previous has room
    // for a single handler to restore.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::collect); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    QString text() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines.join(u'\n');
    }

private:
    // Qt takes a plain function pointer, which is why this and its data are static. Messages may
    // come from any thread, hence the lock, and they are not passed on to the previous handler.
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker lock(&s_mutex);
        s_lines << message;
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

class EventBlockTest : public PlannerFixture {
protected:
    void SetUp() override
    {
        // Both values outlive a test, and a leftover warning would end a wait for a refusal before
        // the refusal happened.
        SharedKey::warning().set(std::nullopt);
        SharedKey::draggedEvents().set({});
    }
    // The block of the system event with the title on the day of `day`; `identifier` names it in the store.
    arch::Store<EventFeature> block(const QString& title, Date day)
    {
        loadDay(day);
        std::optional<Event> shown;
        // The title alone is not enough, because all occurrences of a series share it; the start
        // day picks the one wanted.
        for (const Event& e : SharedKey::allEvents().value())
            if (e.title == title && sameDayNY(e.startDate, day))
                shown = e;
        EXPECT_TRUE(shown) << title.toStdString();
        // The store is asked by eventID, whereas the shared list and drops use the event's id.
        identifier = shown->eventID;
        auto deps = dependencies();
        // The state works out its position from the calendar, so it is built under the same
        // dependencies the store receives.
        EventFeature::State state = arch::withDependencies(deps, [&] { return EF::State(*shown, day, 100, 60); });
        return arch::Store<EventFeature>(state, deps);
    }
    QString identifier;
    static bool sameDayNY(Date a, Date b) { return PlannerGeometry::sameDay(a, b, calendar()); }
    std::optional<SystemEvent> occurrenceOn(const QString& uid, Date date)
    {
        // The lookup is asynchronous; waiting here lets tests compare its result directly. It is
        // empty when no occurrence is found.
        return StoreTest::wait(control->occurrence(uid, date));
    }
};

} // namespace

// A task block's text on its fill (the project colour at 20 % over the grid) reads in both schemes,
// the inbox's dark grey in the dark one included; a colour that already reads is kept.
TEST(TaskBlockText, ReadsOnTheBlocksFillInBothSchemes)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The appearance is set before the grid colour is read, so that fill and text belong to
        // the same scheme.
        VelCoreResources::setAppearance(dark ? std::optional(Appearance::dark) : std::nullopt);
        const QColor grid = Theme::customBackground();
        for (const QString& hex : {Project::fromBaseProjectID("inbox").color, QStringLiteral("#3E95FF"),
                                   QStringLiteral("#34C759"), QStringLiteral("#FFCC00")}) {
            SCOPED_TRACE(hex.toStdString());
            const QColor base = Theme::colorFromHex(hex);
            // This follows the block's own rule: the full colour in the dark scheme, the
            // half-bright one in the light scheme.
            const QColor text = dark ? base : Theme::colorFromHex(EventUtils::halfBrightnessHexColorString(base));
            const QColor fill = QColor::fromRgbF(float(base.redF() * 0.2 + grid.redF() * 0.8),
                                                 float(base.greenF() * 0.2 + grid.greenF() * 0.8),
                                                 float(base.blueF() * 0.2 + grid.blueF() * 0.8));
            const QColor shown = EventUtils::readableOn(text, fill);
            // 4.5 is the WCAG minimum for text of normal size.
            EXPECT_GE(contrastRatio(shown, fill), 4.5) << shown.name().toStdString();
            if (contrastRatio(text, fill) >= 4.5) {
                EXPECT_EQ(shown, text);
            }
        }
    }
    // The appearance is process-wide and would otherwise stay dark for the tests that follow.
    VelCoreResources::setAppearance(std::nullopt);
}

TEST(EventBlockFeature, ABlockStateTakesItsGeometryAndColoursFromTheEvent)
{
    withNewYork([] {
        const EF::State timed(event("a", at(2025, 3, 5, 9), at(2025, 3, 5, 10)), at(2025, 3, 5), 100, 60);
        EXPECT_EQ(timed.eventHours, 1);
        // One hour is 60 points, less 2, which gives 58.
        EXPECT_EQ(timed.eventHeight, 58);
        // The position is the block's centre: 9 × 60 = 540, plus half the height, 29, less 5,
        // gives 564.
        EXPECT_EQ(timed.yPosition, 564);
        EXPECT_EQ(timed.darkModeTextColor.toStdString(), "#3E95FF");
        // Each channel is halved and rounded down: 3E (62) becomes 1F (31), 95 (149) becomes 4A
        // (74) and FF (255) becomes 7F (127).
        EXPECT_EQ(timed.lightModeTextColor.toStdString(), "#1F4A7F");
        Event allDay = event("d", at(2025, 3, 5), at(2025, 3, 6));
        allDay.isAllDay = true;
        // An all-day block has a fixed height; its 24 hours do not enter into it.
        EXPECT_EQ(EF::State(allDay, at(2025, 3, 5), 0, 60).eventHeight, 20);
    });
}

TEST(EventBlockFeature, EdgeDragsStepInWholeQuarterHoursAndKeepAQuarterHourAtLeast)
{
    // The hours column is the change in length, not in time: dragging the top edge down gives a
    // negative value, dragging it up a positive one.
    struct Case {
        const char* name;
        bool top;
        float translation;
        float hours;
        double height;
        double y;
    };
    // A one-hour event at 09:00 (height 58, centre 564) at 60 points an hour.
    const QList<Case> cases{
        {"bottom under a quarter", false, 14.9f, 0, 58, 564},
        {"bottom a quarter", false, 15, 0.25f, 73, 571.5},
        {"bottom 31 points", false, 31, 0.5f, 88, 579},
        {"bottom up 14 points", false, -14, 0, 58, 564},
        {"bottom up far keeps a quarter hour", false, -100, -0.75f, 13, 541.5},
        {"top down a quarter", true, 15, -0.25f, 43, 571.5},
        {"top up 16 points", true, -16, 0.25f, 73, 556.5},
        {"top down far keeps a quarter hour", true, 200, -0.75f, 13, 586.5},
    };
    for (const Case& c : cases) {
        withNewYork([&] {
            EF::State state(event("a", at(2025, 3, 5, 9), at(2025, 3, 5, 10)), at(2025, 3, 5), 100, 60);
            if (c.top)
                EF::reduce(state, EF::OnTopDrag{c.translation});
            else
                EF::reduce(state, EF::OnBottomDrag{c.translation});
            // Exact comparison works here because quarters have an exact binary form.
            EXPECT_EQ(state.hoursToAdd, c.hours) << c.name;
            EXPECT_DOUBLE_EQ(state.eventHeight, c.height) << c.name;
            EXPECT_DOUBLE_EQ(state.yPosition, c.y) << c.name;
            // The height from before the drag is kept as the base, whatever the edge does
            // meanwhile.
            EXPECT_EQ(state.verticalSizeBeforeResize, 58) << c.name;
        });
    }
}

TEST(EventBlockFeature, AClickSelectsOnlyThisEventAndADragNamesItsOccurrenceByKey)
{
    withNewYork([] {
        SharedKey::selectedTasks().set({"t1", "t2"});
        // Another event and two tasks are selected beforehand, so the tap has to replace the one
        // and clear the others.
        SharedKey::selectedEvents().set({"other"});
        Event e = event("key-of-occurrence", at(2025, 3, 5, 9), at(2025, 3, 5, 10));
        // The two names now differ, so using the series identifier for selection or dragging would
        // show up below.
        e.eventID = "series-identifier";
        EF::State state(e, at(2025, 3, 5), 100, 60);
        EF::reduce(state, EF::EventTapped{});
        EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
        EXPECT_EQ(SharedKey::selectedEvents()->join(',').toStdString(), "key-of-occurrence");
        EF::reduce(state, EF::OnDrag{});
        EXPECT_TRUE(state.isDragging);
        EXPECT_EQ(SharedKey::draggedEvents()->join(',').toStdString(), "key-of-occurrence");
    });
}

TEST_F(EventBlockTest, AResizeWritesTheNewEndOnceToTheLocalCalendar)
{
    writeEvent(root, "home", "standup", "Stand-up", "20250305T090000", "20250305T100000");
    auto store = block("Stand-up", at(2025, 3, 5));
    store.send(EF::OnBottomDrag{10});
    // 31 points count as two quarter hours, so the end goes from 10:00 to 10:30.
    store.send(EF::OnBottomDrag{31});
    EXPECT_EQ(storedEvent(identifier)->endDate, at(2025, 3, 5, 10)); // nothing written while dragging
    store.send(EF::PerformLengthUpdate{EF::EventEdge::bottom});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedEvent(identifier)->endDate == at(2025, 3, 5, 10, 30); }));
    EXPECT_EQ(storedEvent(identifier)->startDate, at(2025, 3, 5, 9));
    // The added hours are now part of the event's end; left in place, they would count a second
    // time.
    EXPECT_EQ(store->hoursToAdd, 0);
    EXPECT_EQ(store->event.endDate, at(2025, 3, 5, 10, 30));
    EXPECT_FALSE(*SharedKey::warning());
}

TEST_F(EventBlockTest, AResizeOfOneOccurrenceChangesThatOccurrenceOnly)
{
    writeSeries(root, "daily");
    auto store = block("Daily", at(2025, 3, 5));
    ASSERT_EQ(store->event.startDate, at(2025, 3, 5, 9));
    // Upwards is negative: 30 points up move the start of this day from 09:00 to 08:30.
    store.send(EF::OnTopDrag{-30});
    store.send(EF::PerformLengthUpdate{EF::EventEdge::top});
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        // The lookup may come back empty, so the result is tested before its start is read.
        const auto shown = occurrenceOn(identifier, at(2025, 3, 5, 12));
        return shown && shown->startDate == at(2025, 3, 5, 8, 30);
    }));
    EXPECT_EQ(occurrenceOn(identifier, at(2025, 3, 5, 12))->endDate, at(2025, 3, 5, 10));
    // The days before and after must keep 09:00, which shows that the series itself was not
    // rewritten.
    EXPECT_EQ(occurrenceOn(identifier, at(2025, 3, 4, 12))->startDate, at(2025, 3, 4, 9));
    EXPECT_EQ(occurrenceOn(identifier, at(2025, 3, 6, 12))->startDate, at(2025, 3, 6, 9));
}

// On Friday the block of a night from Thursday 23:00 to Friday 02:00 is the
// part from 00:00; its top edge dragged down half an hour starts the event at 00:30.
TEST_F(EventBlockTest, TheTopOfTheMorningPartOfANightGoesWhereItIsDragged)
{
    writeEvent(root, "home", "night", "Night", "20250306T230000", "20250307T020000");
    const Date friday = at(2025, 3, 7);
    loadDay(friday);
    std::optional<Event> night;
    // The helper block() cannot be used here: it looks for an event starting on the given day, and
    // this one starts on Thursday.
    for (const Event& e : SharedKey::allEvents().value())
        if (e.title == QStringLiteral("Night"))
            night = e;
    ASSERT_TRUE(night);
    auto deps = dependencies();
    EventFeature::State state = arch::withDependencies(deps, [&] { return EF::State(*night, friday, 100, 60); });
    // The part from 00:00 to 02:00 is counted, not the whole three hours.
    EXPECT_FLOAT_EQ(state.eventHours, 2.0f);
    EXPECT_DOUBLE_EQ(state.yPosition, state.eventHeight / 2 - 5); // from the top of the day
    arch::Store<EventFeature> store(state, deps);
    store.send(EF::OnTopDrag{30});
    store.send(EF::PerformLengthUpdate{EF::EventEdge::top});
    // The drag is measured from the top of the visible part. Adding half an hour to the real start
    // would give 23:30 on Thursday instead of 00:30 on Friday.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedEvent(night->eventID)->startDate == at(2025, 3, 7, 0, 30); }));
    EXPECT_EQ(storedEvent(night->eventID)->endDate, at(2025, 3, 7, 2));
    EXPECT_FALSE(*SharedKey::warning());
}

TEST_F(EventBlockTest, ARefusedResizePutsTheBlockBackAndShowsTheWarning)
{
    writeEvent(root, "home", "gone", "Gone soon", "20250305T090000", "20250305T100000");
    auto store = block("Gone soon", at(2025, 3, 5));
    // The event leaves the store while the edge is dragged.
    QFile::remove(root + QStringLiteral("/home/gone.ics"));
    LogCapture log;
    store.send(EF::OnBottomDrag{45});
    store.send(EF::PerformLengthUpdate{EF::EventEdge::bottom});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::warning()->has_value(); }));
    // The failure is logged by the event's id, never by its text.
    EXPECT_TRUE(log.text().contains(identifier)) << log.text().toStdString();
    EXPECT_FALSE(log.text().contains("Gone soon")) << log.text().toStdString();
    // The drag had taken the end to 10:45, the height to 103 and the centre to 586.5; all three
    // must return to their old values.
    EXPECT_EQ(store->event.endDate, at(2025, 3, 5, 10));
    EXPECT_EQ(store->eventHeight, 58);
    EXPECT_EQ(store->yPosition, 564);
    EXPECT_EQ(SharedKey::warning()->value().title.key.toStdString(), "Error updating event");
}

TEST_F(EventBlockTest, ADropAddressesOccurrencesByKeyAndARefusedMoveShowsTheWarning)
{
    writeSeries(root, "daily");
    loadDay(at(2025, 3, 5));
    // The shared list is filled by loadDay, so the search has to follow it.
    const Event shown = *std::find_if(SharedKey::allEvents()->begin(), SharedKey::allEvents()->end(),
                                      [](const Event& e) { return e.title == "Daily"; });
    arch::Store<PlannerDayEventsFeature> column(PlannerDayEventsFeature::State(at(2025, 3, 5), "day"), dependencies());
    // The series' own identifier names no occurrence: nothing moves, not even the first one.
    column.send(PlannerDayEventsFeature::PerformDrop{QPointF(30, 624), QUrl(shown.eventID, QUrl::TolerantMode),
                                                     PlannerDropKind::event});
    // There is no change to wait for, so the queued work is run to its end before checking that
    // nothing moved.
    arch::drainEventLoop();
    EXPECT_EQ(occurrenceOn(shown.eventID, at(2025, 3, 4, 12))->startDate, at(2025, 3, 4, 9));
    EXPECT_EQ(occurrenceOn(shown.eventID, at(2025, 3, 5, 12))->startDate, at(2025, 3, 5, 9));

    // The event leaves the store before the drop lands.
    QFile::remove(root + QStringLiteral("/home/daily.ics"));
    LogCapture log;
    // This time the drop carries the occurrence's key, which the loaded list still knows, so the
    // move is tried and fails at the store.
    column.send(PlannerDayEventsFeature::PerformDrop{QPointF(30, 624), QUrl(shown.id, QUrl::TolerantMode),
                                                     PlannerDropKind::event});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::warning()->has_value(); }));
    EXPECT_EQ(SharedKey::warning()->value().title.key.toStdString(), "Error moving event");
    EXPECT_TRUE(log.text().contains(shown.eventID)) << log.text().toStdString();
    EXPECT_FALSE(log.text().contains("Daily")) << log.text().toStdString();
}
