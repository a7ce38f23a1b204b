/*
 * Checks how a planner day column turns events and tasks into positioned blocks, from minute
 * arithmetic up to lanes, overflow markers, colours and title lines. The geometry tests call
 * EventUtils directly; the layout tests build DayColumnLayout::Inputs, pass them to placements(),
 * and hand that result with the same inputs to makeEventStates() or makeTaskStates(), so a lane
 * error there shows up as a wrong left edge or width. Dates are fixed days of March and November
 * 2025, two of them clock-change days. With an hour 60 high, one minute is one unit, which lets
 * expected positions be worked out by hand.
 */
#include "BlockTestSupport.h"

#include "Planner/AllDayEvents/AllDayEventsFeature.h"
#include "Planner/Event/EventUtils.h"
#include "Planner/PlannerDayEvents/DayColumnLayout.h"
#include "Planner/PlannerDayEvents/TimedDayBlocks.h"
#include "Style/Fonts/FontManager.h"

#include <QFontMetricsF>

using namespace BlockTest;
using PlannerTest::calendar;

namespace {

// Half-open like the minute ranges it is compared with: `to` is left out, so range(540, 555) holds
// the 15 minutes 540 to 554. If `from` is not below `to`, the list is empty.
QList<int> range(int from, int to)
{
    QList<int> out;
    for (int m = from; m < to; ++m)
        out.append(m);
    return out;
}

// A column of Wednesday 5 March 2025, `width` wide, an hour 60 high.
DayColumnLayout::Inputs wednesdayColumn(const QList<Event>& events, const QList<TaskDo>& tasks, double width)
{
    // The fields are filled by position, so their order matters. The empty braces are the project
    // list: tests using this helper look at lanes and widths, not at project colours.
    return DayColumnLayout::Inputs{at(2025, 3, 5),
                                   arch::IdentifiedArray<Event>(events),
                                   arch::IdentifiedArray<TaskDo>(tasks),
                                   {},
                                   calendars(),
                                   width,
                                   60,
                                   calendar()};
}

} // namespace

// The position is half the block height plus the minutes since midnight, less 5. For 9:00 and a
// height of 58 that is 29 + 540 - 5 = 564.
TEST(EventGeometry, PositionsHeightsAndTextColours)
{
    const auto cal = calendar();
    EXPECT_EQ(EventUtils::yPosition(at(2025, 3, 5, 9), 58, 60, cal), 564);
    // The exact sum would be 29 + 620 - 5 = 644. The small shortfall is what single precision
    // makes of 10 1/3 hours before it is multiplied by 60, so computing the hours in double would
    // break this line.
    EXPECT_DOUBLE_EQ(EventUtils::yPosition(at(2025, 3, 5, 10, 20), 58, 60, cal), 643.99998092651367);
    EXPECT_FLOAT_EQ(EventUtils::eventHours(at(2025, 3, 5, 9), at(2025, 3, 5, 9, 20)), 0.33333334f);
    // A block is 2 shorter than its time span, which leaves a gap between blocks that follow one
    // another.
    EXPECT_EQ(EventUtils::eventHeight(1.0f, 60), 58);
    // Channels are cut off, not rounded: 0.5 * 255 = 127.5 gives 7F. In the halved colour the
    // green channel is 0.25 * 255 = 63.75 and gives 3F, where rounding would give 40.
    EXPECT_EQ(EventUtils::hexColorString(QColor::fromRgbF(1, 0.5, 0)).toStdString(), "#FF7F00");
    EXPECT_EQ(EventUtils::halfBrightnessHexColorString(QColor::fromRgbF(1, 0.5, 0)).toStdString(), "#7F3F00");
}

// The cases fit one rule: start and end are each reduced to a minute of the day, and if the end's
// minute is not after the start's, the range runs on to 1440.
TEST(EventGeometry, MinuteRangesStayWithinTheStartDay)
{
    const auto cal = calendar();
    struct Case {
        const char* name;
        Date start, end;
        QList<int> minutes;
    };
    // From 23:30 to 0:30 the minutes are 1410 and 30, so the range stops at 1440. From the 5th at
    // 10:00 to the 7th at 11:00 they are 600 and 660, so the list covers a single hour although
    // the event lasts 49.
    const QList<Case> cases{
        {"zero length runs to the end of the day", at(2025, 3, 5, 10), at(2025, 3, 5, 10), range(600, 1440)},
        {"exactly a day long", at(2025, 3, 5, 10), at(2025, 3, 6, 10), range(600, 1440)},
        {"across midnight", at(2025, 3, 5, 23, 30), at(2025, 3, 6, 0, 30), range(1410, 1440)},
        {"over two days", at(2025, 3, 5, 10), at(2025, 3, 7, 11), range(600, 660)},
        {"a quarter", at(2025, 3, 5, 9), at(2025, 3, 5, 9, 15), range(540, 555)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventUtils::minuteRange(c.start, c.end, cal), c.minutes) << c.name;
}

// The map goes from a minute of the day to the ids that occupy it. Joining the ids into one string
// makes the comparison cover their order as well as their presence.
TEST(EventGeometry, TheOccupancyMapHoldsTheDaysShownItemsEventsFirst)
{
    const auto cal = calendar();
    // The array lists b before a, so the expected "a,b" can't come from insertion order. Two
    // events share the time of the shown ones but sit in a hidden calendar or one that isn't
    // listed, and must stay out of the map.
    const arch::IdentifiedArray<Event> events{
        event("b", at(2025, 3, 5, 10), at(2025, 3, 5, 11)),
        event("a", at(2025, 3, 5, 10), at(2025, 3, 5, 11)),
        event("hidden", at(2025, 3, 5, 10), at(2025, 3, 5, 11), "hidden"),
        event("unlisted", at(2025, 3, 5, 10), at(2025, 3, 5, 11), "nowhere"),
        event("yesterday", at(2025, 3, 4, 23), at(2025, 3, 5, 11)),
    };
    // This task has the same hours as the events, so it would appear at minute 600 if the
    // startDateIncludesTime flag were ignored.
    TaskDo untimed = task("untimed", at(2025, 3, 5, 10), at(2025, 3, 5, 11));
    untimed.startDateIncludesTime = false;
    // Being done doesn't take a task off the day: this one is expected at minute 630, in the half
    // hour after "early" has ended.
    TaskDo done = task("done", at(2025, 3, 5, 10, 30), at(2025, 3, 5, 11));
    done.done = true;
    const arch::IdentifiedArray<TaskDo> tasks{
        task("early", at(2025, 3, 5, 9, 30), at(2025, 3, 5, 10, 30)),
        task("toMidnight", at(2025, 3, 5, 23), at(2025, 3, 6, 0)),
        task("late", at(2025, 3, 5, 23), at(2025, 3, 5, 23, 59)),
        task("trashed", at(2025, 3, 5, 10), at(2025, 3, 5, 11), "deleted"),
        untimed,
        done,
    };
    // The day is given as noon, not midnight, so the function has to find the start of the day
    // itself.
    const auto map = EventUtils::minuteOccupation(at(2025, 3, 5, 12), events, tasks, calendars(), cal);
    // Equal starts and ends by eventID; the task that started earlier still follows the events.
    // The event begun the day before covers this day's part of it.
    EXPECT_EQ(map.value(600).join(',').toStdString(), "yesterday,a,b,early");
    // Minute 629 is the last one "early" covers and 630 the first one it doesn't, because ends are
    // exclusive.
    EXPECT_EQ(map.value(629).join(',').toStdString(), "yesterday,a,b,early");
    EXPECT_EQ(map.value(630).join(',').toStdString(), "yesterday,a,b,done");
    EXPECT_EQ(map.value(570).join(',').toStdString(), "yesterday,early");
    EXPECT_EQ(map.value(0).join(',').toStdString(), "yesterday");
    // Several items end at 11:00, which is minute 660. A minute nobody occupies has no key at all,
    // rather than a key with an empty list.
    EXPECT_FALSE(map.contains(660));
    // "toMidnight" also starts at 23:00 but is absent: a task whose end falls on the next day is
    // not put in the map, unlike an event that crosses midnight.
    EXPECT_EQ(map.value(1380).join(',').toStdString(), "late");
    // "late" ends at 23:59, so its last minute is 1438. A key at 1439 would mean that the end was
    // counted in or that "toMidnight" had slipped through.
    EXPECT_FALSE(map.contains(1439));
}

// Keys and lookups take the same wall-clock minute on the days the clocks
// change, so items at one time still share their start after the change.
TEST(EventGeometry, SummerTimeDaysKeyAndFindTheSameMinute)
{
    const auto cal = calendar();
    // On 9 March 10:00 comes 9 hours after midnight, on 2 November 11 hours after. Counting
    // elapsed time would give the keys 540 and 660 instead of 600. The ordinary 5 March is there
    // for comparison.
    for (const Date day : {at(2025, 3, 9), at(2025, 11, 2), at(2025, 3, 5)}) {
        const QDate date = day.toQDateTime(PlannerTest::newYork()).date();
        auto on = [&](int h, int m) { return at(date.year(), date.month(), date.day(), h, m); };
        const arch::IdentifiedArray<Event> events{event("a", on(10, 0), on(11, 0)), event("b", on(10, 0), on(10, 30))};
        const auto map = EventUtils::minuteOccupation(day, events, {}, calendars(), cal);
        const int key = EventUtils::minutesSinceStartOfDay(on(10, 0), cal);
        EXPECT_EQ(key, 600) << PlannerTest::text(day);
        // With equal starts the map puts the earlier end first, so b, which ends at 10:30,
        // precedes a. The lanes below go the other way, with the longer a in lane 0, so lane order
        // must not be read off the map.
        EXPECT_EQ(map.value(key).join(',').toStdString(), "b,a") << PlannerTest::text(day);
        DayColumnLayout::Inputs inputs{day, events, {}, {}, calendars(), 200, 60, cal};
        const auto placed = DayColumnLayout::placements(inputs);
        EXPECT_EQ(placed.value("a"), (DayColumnLayout::Placement{2, 0, 1})) << PlannerTest::text(day);
        EXPECT_EQ(placed.value("b"), (DayColumnLayout::Placement{2, 1, 1})) << PlannerTest::text(day);
        // An hour's block is as high on a short or long day.
        EXPECT_EQ(EventUtils::yPosition(on(10, 0), 58, 60, cal), 624) << PlannerTest::text(day);
    }
}

// Overlapping blocks stand side by side, each as wide as it can be without covering another, so that
// every block can be seen and clicked. Column width 200: a lane of three is 66.67 wide.
TEST(DayColumnLayout, OverlappingEventsAndTasksShareTheWidthSideBySide)
{
    // `expected` names the complete set of blocks: an item given as input but missing here must
    // not be drawn.
    struct Case {
        const char* name;
        QList<Event> events;
        QList<TaskDo> tasks;
        QMap<QString, std::pair<double, double>> expected; // id → left, width
    };
    // Side by side, a block is its lane less 4, so two lanes of 100 give widths of 96. A block
    // that overlaps nothing is instead inset by 2 on the left and is 200 - 8 = 192 wide.
    const double third = 200.0 / 3;
    QList<Event> twenty;
    QMap<QString, std::pair<double, double>> twentyExpected;
    for (int i = 0; i < 20; ++i) {
        // The number is padded to two digits because items with equal times are ordered by id as
        // text. Without the zero, "e10" would sort before "e2" and the lanes would no longer
        // follow i. Each lane is 200 / 20 = 10, leaving a block of 6.
        const QString id = QStringLiteral("e%1").arg(i, 2, 10, QChar('0'));
        twenty.append(event(id, at(2025, 3, 5, 14), at(2025, 3, 5, 15)));
        twentyExpected.insert(id, {10.0 * i, 6});
    }
    auto e = [](const char* id, int h, int m, int toH, int toM) {
        return event(id, at(2025, 3, 5, h, m), at(2025, 3, 5, toH, toM));
    };
    // In the widening case b and c free lanes 1 and 2 at 9:30 while a holds lane 0 until 11:00. So
    // d starts at 66.67 and spans both lanes, 133.33 - 4 = 129.33 wide. In the midnight case
    // "spanning" and "toMidnight" get no block and take no lane, so "late" keeps the full 192;
    // "endsAtMidnight" has no part on the 5th.
    const QList<Case> cases{
        {"alone", {e("a", 10, 0, 11, 0)}, {}, {{"a", {2, 192}}}},
        {"one after the other", {e("a", 10, 0, 11, 0), e("b", 11, 0, 12, 0)}, {}, {{"a", {2, 192}}, {"b", {2, 192}}}},
        {"shared start, the longer on the left", {e("b", 10, 0, 11, 0), e("a", 10, 0, 12, 0)}, {},
         {{"a", {0, 96}}, {"b", {100, 96}}}},
        {"an event and two tasks at one minute",
         {e("a", 10, 0, 11, 0)},
         {task("t", at(2025, 3, 5, 10), at(2025, 3, 5, 10, 30)), task("u", at(2025, 3, 5, 10), at(2025, 3, 5, 10, 45))},
         {{"a", {0, third - 4}}, {"u", {third, third - 4}}, {"t", {2 * third, third - 4}}}},
        {"a later start beside the earlier, whatever the ids",
         {e("c", 9, 0, 11, 0), e("a", 10, 0, 11, 0)}, {}, {{"c", {0, 96}}, {"a", {100, 96}}}},
        {"nested three deep", {e("a", 9, 0, 12, 0), e("b", 10, 0, 12, 0), e("c", 11, 0, 12, 0)}, {},
         {{"a", {0, third - 4}}, {"b", {third, third - 4}}, {"c", {2 * third, third - 4}}}},
        {"a block widens over a lane freed before it",
         {e("a", 9, 0, 11, 0), e("b", 9, 0, 9, 30), e("c", 9, 0, 9, 30), e("d", 9, 30, 10, 30)}, {},
         {{"a", {0, third - 4}}, {"b", {third, third - 4}}, {"c", {2 * third, third - 4}}, {"d", {third, 2 * third - 4}}}},
        {"across midnight: each day its part, which here overlap nothing",
         {event("late", at(2025, 3, 5, 23), at(2025, 3, 6, 1)), event("early", at(2025, 3, 4, 23), at(2025, 3, 5, 1)),
          event("night", at(2025, 3, 5, 0, 30), at(2025, 3, 5, 2)),
          event("endsAtMidnight", at(2025, 3, 4, 22), at(2025, 3, 5))},
         {task("spanning", at(2025, 3, 5, 23), at(2025, 3, 6, 0, 30)), task("toMidnight", at(2025, 3, 5, 23), at(2025, 3, 6))},
         {{"late", {2, 192}}, {"early", {0, 96}}, {"night", {100, 96}}}},
        {"zero length covers the rest of the day", {e("a", 10, 0, 10, 0), e("b", 15, 0, 16, 0)}, {},
         {{"a", {0, 96}}, {"b", {100, 96}}}},
        {"twenty at one time", twenty, {}, twentyExpected},
    };
    for (const Case& c : cases) {
        // A failed ASSERT returns from this lambda and not from the test, so the remaining cases
        // still run.
        withNewYork([&] {
            const DayColumnLayout::Inputs inputs = wednesdayColumn(c.events, c.tasks, 200);
            const auto placed = DayColumnLayout::placements(inputs);
            // Events and tasks go into one map, so their ids have to differ within a case or one
            // would overwrite the other. The map sorts by id, which makes the comparison
            // independent of the order of the states.
            QMap<QString, std::pair<double, double>> got;
            for (const auto& s : DayColumnLayout::makeEventStates(inputs, placed))
                got.insert(s.id, {DayColumnLayout::blockLeft(s.sameStartHourCount, s.sameStartHourIndex, 200),
                                  s.frameWidth});
            for (const auto& s : DayColumnLayout::makeTaskStates(inputs, placed))
                got.insert(s.id, {DayColumnLayout::blockLeft(s.sameStartHourCount, s.sameStartHourIndex, 200),
                                  s.frameWidth});
            // This has to hold before the loop: got[id] on a missing id would insert a zero entry
            // and report a misleading position.
            ASSERT_EQ(got.keys(), c.expected.keys()) << c.name;
            for (const QString& id : c.expected.keys()) {
                EXPECT_NEAR(got[id].first, c.expected[id].first, 1e-9) << c.name << " " << id.toStdString();
                EXPECT_NEAR(got[id].second, c.expected[id].second, 1e-9) << c.name << " " << id.toStdString();
                EXPECT_LE(got[id].first + got[id].second, 200) << c.name << " " << id.toStdString();
            }
        });
    }
}

// Lanes too narrow for a start time are not drawn: as many as stay wide enough share the room left
// of a marker, which counts the items of the others, one marker for each run of them that overlap.
// Least width 39, a marker's slot 24 (its gap included).
TEST(DayColumnLayout, ACrowdedClusterDrawsTheLanesThatFitAndCountsTheRest)
{
    // Items listed neither in `drawn` nor in a marker's ids would fail the key check, so each case
    // accounts for its whole input.
    struct Case {
        const char* name;
        double width;
        QList<Event> events;
        QList<TaskDo> tasks;
        QMap<QString, std::pair<double, double>> drawn; // id → left, width
        QList<std::pair<QStringList, std::pair<double, double>>> markers; // ids, left and width
    };
    auto e = [](const char* id, int h, int m, int toH, int toM) {
        return event(id, at(2025, 3, 5, h, m), at(2025, 3, 5, toH, toM));
    };
    // Already in lane order: a, b and c start together and get shorter, and d starts later. That
    // is why the markers list the ids left over in this same order.
    const QList<Event> four{e("a", 10, 0, 12, 0), e("b", 10, 0, 11, 30), e("c", 10, 0, 11, 0), e("d", 10, 30, 11, 0)};
    // At width 75 four lanes would be 18.75 each, so a marker takes 24 and leaves 51, one lane
    // with a block of 47. At 110 the 86 left make two lanes of 43, whose blocks are exactly 39,
    // which still counts as wide enough. At 50 the 26 left would give a block of 22, so nothing is
    // drawn and the marker gets the lone block's inset: left 2, width 50 - 8 = 42.
    const QList<Case> cases{
        {"room for all four: as before", 200, four, {},
         {{"a", {0, 46}}, {"b", {50, 46}}, {"c", {100, 46}}, {"d", {150, 46}}}, {}},
        {"a week's column at the smallest window: one drawn, three counted", 75, four, {},
         {{"a", {0, 47}}}, {{{"b", "c", "d"}, {51, 20}}}},
        {"two fit beside the marker", 110, four, {},
         {{"a", {0, 39}}, {"b", {43, 39}}}, {{{"c", "d"}, {86, 20}}}},
        {"tasks are counted with the events",
         75,
         {e("a", 10, 0, 11, 0)},
         {task("t", at(2025, 3, 5, 10), at(2025, 3, 5, 10, 30))},
         {{"a", {0, 47}}},
         {{{"t"}, {51, 20}}}},
        {"runs apart get a marker each; the long block keeps its lane",
         75,
         {e("long", 9, 0, 17, 0), e("m", 10, 0, 11, 0), e("n", 10, 0, 11, 0), e("p", 15, 0, 16, 0)},
         {},
         {{"long", {0, 47}}},
         {{{"m", "n"}, {51, 20}}, {{"p"}, {51, 20}}}},
        {"too narrow for one beside a marker: all are counted, the marker standing as a lone block", 50, four, {},
         {}, {{{"a", "b", "c", "d"}, {2, 42}}}},
        {"one alone stays, however narrow", 40, {e("a", 10, 0, 11, 0)}, {}, {{"a", {2, 32}}}, {}},
    };
    for (const Case& c : cases) {
        withNewYork([&] {
            DayColumnLayout::Inputs inputs = wednesdayColumn(c.events, c.tasks, c.width);
            // Set here rather than in wednesdayColumn(), so the side-by-side test above runs with
            // the defaults. The marker width ignores its argument and is constant, which keeps the
            // expected numbers independent of fonts.
            inputs.leastWidth = 39;
            inputs.markerWidth = [](int) { return 24.0; };
            DayColumnLayout::Markers markers;
            // The second argument is filled by the call. An item's `marker` is then its index in
            // that list, and a negative value means the item is drawn as a block of its own.
            const auto placed = DayColumnLayout::placements(inputs, &markers);
            QMap<QString, std::pair<double, double>> drawn;
            for (auto it = placed.cbegin(); it != placed.cend(); ++it) {
                if (it->marker >= 0)
                    continue;
                drawn.insert(it.key(), {DayColumnLayout::blockLeft(*it, c.width), DayColumnLayout::blockWidth(*it, c.width)});
            }
            ASSERT_EQ(drawn.keys(), c.drawn.keys()) << c.name;
            for (const QString& id : c.drawn.keys()) {
                EXPECT_NEAR(drawn[id].first, c.drawn[id].first, 1e-9) << c.name << " " << id.toStdString();
                EXPECT_NEAR(drawn[id].second, c.drawn[id].second, 1e-9) << c.name << " " << id.toStdString();
                // A block that overlaps nothing stays even below the least width, as in the last
                // case, where 40 - 8 = 32 is less than 39. Cases with a single drawn block are
                // therefore exempt.
                if (c.drawn.size() > 1) {
                    EXPECT_GE(drawn[id].second, 39) << c.name << " " << id.toStdString();
                }
            }
            // The loop below indexes c.markers by the position in `markers`, so the two sizes must
            // agree first.
            ASSERT_EQ(markers.size(), c.markers.size()) << c.name;
            for (qsizetype i = 0; i < markers.size(); ++i) {
                // The lists are compared in order, so this also fixes the sequence of the ids
                // within a marker.
                EXPECT_EQ(markers[i].ids, c.markers[i].first) << c.name;
                EXPECT_NEAR(markers[i].left, c.markers[i].second.first, 1e-9) << c.name;
                EXPECT_NEAR(markers[i].width, c.markers[i].second.second, 1e-9) << c.name;
                for (const QString& id : markers[i].ids)
                    EXPECT_EQ(placed.value(id).marker, i) << c.name << " " << id.toStdString();
                // Drawn blocks stay clear of the marker.
                for (const auto& [left, width] : std::as_const(drawn)) {
                    if (markers[i].left > 2) {
                        EXPECT_LE(left + width, markers[i].left) << c.name;
                    }
                }
            }
        });
    }
}

// A timed event across midnight is a block in each of its days' columns,
// from the top of the next day's; its own times stay as they are.
TEST(DayColumnLayout, AnEventAcrossMidnightShowsItsPartOnEachDay)
{
    withNewYork([&] {
        const Event night = event("night", at(2025, 3, 6, 23), at(2025, 3, 7, 2)); // Thursday to Friday
        struct Case {
            Date day;
            int fromMinute; // of the block's top
            double hours;
        };
        // Thursday's part runs from 23:00 to midnight: height 58, position 29 + 1380 - 5 = 1404.
        // Friday's runs from 0:00 to 2:00: height 118, position 59 + 0 - 5 = 54.
        for (const Case& c : {Case{at(2025, 3, 6), 23 * 60, 1.0}, Case{at(2025, 3, 7), 0, 2.0}}) {
            DayColumnLayout::Inputs inputs{c.day, arch::IdentifiedArray<Event>{night}, {}, {}, calendars(), 200, 60, calendar()};
            const auto states = DayColumnLayout::makeEventStates(inputs, DayColumnLayout::placements(inputs));
            // Must stop the lambda on failure, because the next line dereferences begin(), which
            // is invalid for an empty collection.
            ASSERT_EQ(states.size(), 1) << PlannerTest::text(c.day);
            const EventFeature::State& s = *states.begin();
            EXPECT_FLOAT_EQ(s.eventHours, float(c.hours)) << PlannerTest::text(c.day);
            EXPECT_DOUBLE_EQ(s.eventHeight, c.hours * 60 - 2);
            EXPECT_DOUBLE_EQ(s.yPosition, s.eventHeight / 2 + c.fromMinute - 5);
            // The state carries the event with its full times. Taking the block's height from them
            // instead of from eventHours would draw all three hours on both days.
            EXPECT_EQ(s.event.startDate, night.startDate);
            EXPECT_EQ(s.event.endDate, night.endDate);
        }
        // Saturday is the first day the event doesn't touch, so it guards against a part being
        // carried one day too far.
        DayColumnLayout::Inputs saturday{at(2025, 3, 8), arch::IdentifiedArray<Event>{night}, {}, {}, calendars(), 200, 60, calendar()};
        EXPECT_TRUE(DayColumnLayout::makeEventStates(saturday, DayColumnLayout::placements(saturday)).isEmpty());
    });
}

// Covers what the lane tests leave out: the horizontal position, the height and the colour of task
// blocks.
TEST(DayColumnLayout, TaskBlocksTakeTheirPlaceAndTheirProjectsColour)
{
    withNewYork([] {
        TaskDo done = task("c", at(2025, 3, 5, 8), at(2025, 3, 5, 9), "completed");
        // A done task sits in "completed", so its colour has to come from the project it was in
        // before, here "work" with #FF9500.
        done.beforeDoneProjectID = "work";
        done.done = true;
        Project work = Project::fromBaseProjectID("inbox");
        work.id = "work";
        work.color = "#FF9500";
        Project inbox = Project::fromBaseProjectID("inbox");
        // This colour is set so that it can be told apart from the built-in one: b is expected to
        // carry the colour of Project::fromBaseProjectID("inbox"), not the one in the list passed
        // in.
        inbox.color = "#000001";
        DayColumnLayout::Inputs inputs{at(2025, 3, 5),
                                       {},
                                       arch::IdentifiedArray<TaskDo>({task("d", at(2025, 3, 5, 14), at(2025, 3, 5, 15)),
                                                                      task("b", at(2025, 3, 5, 14), at(2025, 3, 5, 15)),
                                                                      done,
                                                                      task("x", at(2025, 3, 5, 17), at(2025, 3, 5, 18),
                                                                           "gone")}),
                                       arch::IdentifiedArray<Project>({work, inbox}),
                                       calendars(),
                                       200,
                                       60,
                                       calendar()};
        const auto states = DayColumnLayout::makeTaskStates(inputs, DayColumnLayout::placements(inputs));
        // All four tasks get a state, including x, whose project "gone" isn't in the list. The
        // byId() results below are dereferenced without a check and rely on the ids being present.
        ASSERT_EQ(states.size(), 4);
        // b and d have equal times, so the id decides: b takes the left lane although d is listed
        // first. The two positions lie one lane of 100 apart, and c, alone at 8:00, sits in the
        // middle of the column at 100.
        EXPECT_EQ(states.byId("b")->xPosition, 52);
        EXPECT_EQ(states.byId("d")->xPosition, 152);
        EXPECT_EQ(states.byId("d")->frameWidth, 96);
        EXPECT_EQ(states.byId("c")->xPosition, 100);
        EXPECT_EQ(states.byId("c")->color.toStdString(), "#FF9500");
        EXPECT_EQ(states.byId("b")->color, Project::fromBaseProjectID("inbox").color);
        EXPECT_EQ(states.byId("x")->color.toStdString(), "");
        EXPECT_EQ(states.byId("b")->taskHeight, 58);
        // At 14:00 this is 29 + 840 - 5 = 864, the same formula as for events.
        EXPECT_EQ(states.byId("b")->yPosition, 864);
    });
}

// All-day ends are exclusive: the day the end names is not covered.
TEST(AllDayEvents, AnAllDayEventCoversExactlyItsDatesInTheUsersZone)
{
    const auto cal = calendar();
    auto allDay = [](const char* id, Date start, Date end) {
        Event e = event(id, start, end);
        e.isAllDay = true;
        return e;
    };
    struct Case {
        Event event;
        QList<int> days; // of March 2025 that show it, from the 2nd to the 8th
    };
    // An end on the 6th at 0:00 leaves the 5th as the last day shown. If start and end are equal
    // the exclusive rule would leave no day, yet the start day is still expected. The timed event
    // is never all-day, not even on its own date.
    const QList<Case> cases{
        {allDay("one day", at(2025, 3, 5), at(2025, 3, 6)), {5}},
        {allDay("monday to wednesday", at(2025, 3, 3), at(2025, 3, 6)), {3, 4, 5}},
        {allDay("no length", at(2025, 3, 5), at(2025, 3, 5)), {5}},
        {event("timed", at(2025, 3, 5, 9), at(2025, 3, 5, 10)), {}},
    };
    for (const Case& c : cases) {
        QList<int> shown;
        // Each day is probed at noon, so the check has to work on whole dates and not on the exact
        // moment passed in.
        for (int d = 2; d <= 8; ++d)
            if (EventUtils::isAllDayEvent(c.event, at(2025, 3, d, 12), cal))
                shown.append(d);
        EXPECT_EQ(shown, c.days) << c.event.id.toStdString();
    }
}

// A block too short for its padded line (15 minutes at 60 points an hour) shows one
// whole line inside the block, in a font small enough; taller blocks keep theirs.
TEST(TimedDayBlocks, AShortBlocksTitleIsOneWholeLineInsideIt)
{
    // The line height depends on the fonts installed, so the checks compare against measured
    // metrics instead of fixed numbers.
    const QFont font = customFont(TextStyle::Subheadline, QFont::Medium);
    const double lineHeight = QFontMetricsF(font).height();
    const struct {
        double height;
        bool shortened;
    } cases[] = {{60, false}, {30, false}, {15, true}, {10, true}, {5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // The top is at 100 rather than 0, so a title placed from the origin instead of from the
        // block would fail.
        const QRectF block(0, 100, 120, c.height);
        // The padding takes 8 off the height: 30 leaves 22, 15 leaves 7, and 5 leaves -3.
        // titleLine() therefore has to cope with a content rectangle of negative height.
        const QRectF content = block.adjusted(10, 4, -2, -4);
        const TimedDayBlocks::TitleLine fit = TimedDayBlocks::titleLine(block, content, font);
        EXPECT_EQ(fit.shortened, c.shortened);
        if (!c.shortened) {
            EXPECT_EQ(fit.rect, content);
            EXPECT_EQ(fit.font, font);
            continue;
        }
        // The font may shrink but not grow, and its full line must fit the rectangle returned. The
        // 1e-6 absorbs floating-point rounding.
        EXPECT_LE(QFontMetricsF(fit.font).height(), fit.rect.height() + 1e-6);
        EXPECT_LE(QFontMetricsF(fit.font).height(), lineHeight);
        EXPECT_NEAR(fit.rect.center().y(), block.center().y(), 0.5);
        if (c.height >= 9) { // below that the smallest legible font is taller than the block
            // A shortened title keeps 2 of the block's height free, so a block of 15 allows a line
            // of up to 13. For the block of 5 just the centring above is checked, since its line
            // may stick out.
            EXPECT_LE(fit.rect.height(), c.height - 2 + 1e-6);
            EXPECT_GE(fit.rect.top(), block.top());
            EXPECT_LE(fit.rect.bottom(), block.bottom());
        }
    }
}
