#include "BlockTestSupport.h"

#include "Planner/AllDayEvents/AllDayEventView.h"
#include "Planner/AllDayEvents/AllDayEventsView.h"
#include "Planner/CalendarSelection/CalendarSelectionView.h"
#include "Planner/PlannerDay/DayPageController.h"
#include "Planner/PlannerDay/PlannerDayView.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsDropDelegate.h"
#include "Planner/PlannerDayEvents/TimedDayBlocks.h"
#include "Planner/PlannerView.h"
#include "Planner/PlannerWeek/PlannerWeekView.h"
#include "Style/Theme/Theme.h"

#include <VelCore/DesignSystem/VelCoreAssets.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QDrag>
#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

using namespace PlannerTest;
using F = PlannerFeature;

namespace {

void screenshots(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELBIN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    auto save = [&](const QString& suffix) {
        QApplication::processEvents();
        QPixmap pm(widget->size());
        pm.fill(Theme::customBackground());
        widget->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
        pm.save(dir + u'/' + name + suffix + QStringLiteral(".png"));
    };
    save(QString());
    VelCoreResources::setAppearance(Appearance::dark);
    QPalette dark = QApplication::style()->standardPalette();
    dark.setColor(QPalette::Window, Theme::customBackground());
    dark.setColor(QPalette::Base, Theme::customSecondaryBackground());
    dark.setColor(QPalette::Button, Theme::customSecondaryBackground());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, Qt::white);
    widget->setPalette(dark);
    save(QStringLiteral("-dark"));
    VelCoreResources::setAppearance(std::nullopt);
    widget->setPalette(QPalette());
    QApplication::processEvents();
}

Event googleEvent(const QString& id, const QString& title, Date start, Date end, const QString& color,
                  const QString& calendar = "home", bool allDay = false)
{
    Event e = BlockTest::event(id, start, end, calendar, title);
    e.color = color;
    e.isAllDay = allDay;
    // Of an account: the system store's refreshes leave them alone.
    e.source = CalendarSource::googleCalendar("me@example.com");
    return e;
}

Participant self(ResponseStatus status)
{
    Participant p;
    p.email = "me@example.com";
    p.isSelf = true;
    p.status = status;
    return p;
}

class TimedBlocksViewTest : public PlannerFixture {
protected:
    Date now = at(2025, 3, 5, 13, 45);
    std::optional<arch::Store<F>> store;
    std::unique_ptr<PlannerView> view;
    QList<QByteArray> draggedData;

    void SetUp() override
    {
        SharedKey::allCalendars().set(arch::IdentifiedArray<UserCalendar>(
            {UserCalendar(AccessRole::owner, "3E95FF", "home", "Home", CalendarSource::appleCalendar()),
             UserCalendar(AccessRole::owner, "FE3131", "work", "Work", CalendarSource::googleCalendar("me@example.com")),
             UserCalendar(AccessRole::owner, "34C759", "Team", "Team", CalendarSource::googleCalendar("Me@example.com"))}));
        Event invitation = googleEvent("inv", "Offsite invitation", at(2025, 3, 5, 14), at(2025, 3, 5, 15, 30), "#AF52DE", "work");
        invitation.attendees = {self(ResponseStatus::needsAction)};
        Event declined = googleEvent("dec", "Declined sync", at(2025, 3, 6, 11), at(2025, 3, 6, 12), "#FF9500", "work");
        declined.attendees = {self(ResponseStatus::declined)};
        Event focus = googleEvent("foc", "Focus", at(2025, 3, 6, 13), at(2025, 3, 6, 15), "#5856D6", "work");
        focus.type = EventType::focusTime;
        Event allDayInvite = googleEvent("ai", "Retreat", at(2025, 3, 6), at(2025, 3, 8), "#FF2D55", "work", true);
        allDayInvite.attendees = {self(ResponseStatus::needsAction)};
        SharedKey::allEvents().set(arch::IdentifiedArray<Event>(QList<Event>{
            googleEvent("e1", "Stand-up", at(2025, 3, 5, 9), at(2025, 3, 5, 9, 30), "#3E95FF"),
            googleEvent("e2", "Design review", at(2025, 3, 5, 10), at(2025, 3, 5, 11, 30), "#FE3131", "work"),
            googleEvent("e3", "Interviews", at(2025, 3, 5, 10), at(2025, 3, 5, 12), "#34C759", "Team"),
            googleEvent("e4", "Nested call", at(2025, 3, 5, 11), at(2025, 3, 5, 12), "#FF9500"),
            invitation, declined, focus,
            googleEvent("late", "Night train", at(2025, 3, 4, 22), at(2025, 3, 5, 1), "#5AC8FA"),
            googleEvent("a1", "Conference", at(2025, 3, 4), at(2025, 3, 6), "#5AC8FA", "home", true),
            googleEvent("a2", "Mum's birthday", at(2025, 3, 5), at(2025, 3, 6), "#FF2D55", "home", true),
            allDayInvite,
        }));
        storeTasks({BlockTest::task("t1", at(2025, 3, 5, 10), at(2025, 3, 5, 11)),
                    BlockTest::task("t2", at(2025, 3, 6, 16), at(2025, 3, 6, 17))});
        SharedKey::allTasks().withLock([](arch::IdentifiedArray<TaskDo>& all) {
            all.update("t1", [](TaskDo& t) { t.title = "Write the report"; });
            all.update("t2", [](TaskDo& t) { t.title = "Pay invoices"; });
        });
        SharedKey::selectedDate().set(now);
        SharedKey::selectedEvents().set({});
        SharedKey::selectedTasks().set({});
        TimedDayBlocks::setDragStarter([this](QWidget*, QMimeData* data) {
            for (const QString& format : data->formats())
                draggedData << format.toUtf8() + "=" + data->data(format);
            draggedData << (data->hasUrls() ? "urls" : "no urls");
            delete data;
        });
    }
    void TearDown() override
    {
        TimedDayBlocks::setDragStarter([](QWidget* source, QMimeData* data) {
            auto* drag = new QDrag(source);
            drag->setMimeData(data);
            drag->exec(Qt::MoveAction);
        });
        PlannerFixture::TearDown();
    }
    void open(PlannerLayout layout)
    {
        SharedKey::plannerLayout().set(layout);
        auto deps = dependencies(1, now);
        arch::withDependencies(deps, [&] {
            store.emplace(F::State(std::nullopt, 60), deps);
            view = std::make_unique<PlannerView>(*store);
        });
        view->resize(1280, 820);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QApplication::processEvents();
    }
    DayGridSurface* grid() const
    {
        if (view->weekBoard())
            return view->weekBoard()->grid();
        return view->dayPager()->page()->grid();
    }
    TimedDayBlocks* blocks(int column) const
    {
        return dynamic_cast<TimedDayBlocks*>(const_cast<DayColumnBlocks*>(grid()->column(column).blocks.get()));
    }
    // A block's rectangle in the grid's coordinates.
    QRectF rectOf(int column, const QString& id) const
    {
        for (const auto& item : grid()->column(column).blocks->items())
            if (item.id == id)
                return item.rect.translated(grid()->columnRect(column).left(), 0);
        ADD_FAILURE() << "no block " << id.toStdString();
        return {};
    }
    void scrollTo(double y)
    {
        QScrollArea* scroll = view->weekBoard() ? view->weekBoard()->scrollArea() : nullptr;
        if (scroll)
            scroll->verticalScrollBar()->setValue(int(y));
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(TimedBlocksViewTest, TheWeekShowsEventsAndTasksSideBySideAndInvitationsDashed)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    TimedDayBlocks* wednesday = blocks(3);
    ASSERT_TRUE(wednesday);
    // Interviews (the longest), Design review and the report share 10:00, side by side; the call at
    // 11:00 takes the lane the report leaves then. No block covers another.
    QMap<QString, std::pair<int, int>> lanes;
    for (const auto& b : wednesday->eventBlocks())
        lanes.insert(b.store->id, {b.store->sameStartHourCount, b.store->sameStartHourIndex});
    for (const auto& b : wednesday->taskBlocks())
        lanes.insert(b.store->id, {b.store->sameStartHourCount, b.store->sameStartHourIndex});
    EXPECT_EQ(lanes.value("e3"), std::make_pair(3, 0));
    EXPECT_EQ(lanes.value("e2"), std::make_pair(3, 1));
    EXPECT_EQ(lanes.value("t1"), std::make_pair(3, 2));
    EXPECT_EQ(lanes.value("e4"), std::make_pair(3, 2));
    EXPECT_FALSE(lanes.contains("late")); // it started the day before
    const QRectF review = rectOf(3, "e2");
    const QRectF interviews = rectOf(3, "e3");
    const QRectF report = rectOf(3, "t1");
    const QRectF call = rectOf(3, "e4");
    EXPECT_LT(interviews.right(), review.left());
    EXPECT_LT(review.right(), report.left());
    for (const QRectF& other : {review, interviews, report})
        EXPECT_FALSE(call.intersects(other));
    EXPECT_LE(call.right(), grid()->columnRect(3).right());
    EXPECT_EQ(review.top(), interviews.top());
    EXPECT_NEAR(review.top(), PlannerGeometry::minuteY(600, 60) + 1, 1);
    EXPECT_NEAR(review.height(), 88, 0.5);

    // Each block is an accessible child, found by name.
    auto* accessible = QAccessible::queryAccessibleInterface(grid());
    QStringList names;
    for (int i = 0; i < accessible->childCount(); ++i)
        names << accessible->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains("Offsite invitation"));
    EXPECT_TRUE(names.contains("Write the report"));

    // The strips: the two-day retreat on Thursday and Friday, not on Saturday.
    const auto strips = view->weekBoard()->findChildren<AllDayEventsView*>();
    QMap<QString, QStringList> titles;
    for (AllDayEventsView* strip : strips)
        titles.insert(strip->objectName(), strip->shownTitles());
    QStringList retreatDays;
    for (AllDayEventsView* strip : strips)
        if (strip->shownTitles().contains("Retreat"))
            retreatDays << strip->store()->date.toQDateTime(newYork()).toString("ddd");
    retreatDays.sort();
    EXPECT_EQ(retreatDays.join(',').toStdString(), "Fri,Thu");
    scrollTo(PlannerGeometry::minuteY(8 * 60, 60));
    screenshots(view.get(), "planner-blocks-week");

    // An untitled event is named as it is drawn.
    SharedKey::allEvents().withLock(
        [](arch::IdentifiedArray<Event>& all) { all.update("inv", [](Event& e) { e.title.clear(); }); });
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (int i = 0; i < accessible->childCount(); ++i)
            if (accessible->child(i)->text(QAccessible::Name) == "New Event")
                return true;
        return false;
    }));
}

TEST_F(TimedBlocksViewTest, TheDayLayoutShowsTheBlocksAndTheAllDayStrip)
{
    open(PlannerLayout::day);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->dayPager() && view->dayPager()->page(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 1; }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return blocks(0)->eventBlocks().size() == 5; }));
    QScrollArea* scroll = view->dayPager()->page()->findChild<QScrollArea*>();
    if (scroll)
        scroll->verticalScrollBar()->setValue(int(PlannerGeometry::minuteY(8 * 60, 60)));
    screenshots(view.get(), "planner-blocks-day");
}

TEST_F(TimedBlocksViewTest, AClickSelectsABlockAndADragOfAnEventCarriesItsIdNotALink)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    const QRectF review = rectOf(3, "e2");
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, review.center().toPoint());
    EXPECT_EQ(SharedKey::selectedEvents()->join(',').toStdString(), "e2");
    const QRectF report = rectOf(3, "t1");
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, (report.center() + QPointF(10, 0)).toPoint());
    EXPECT_EQ(SharedKey::selectedTasks()->join(',').toStdString(), "t1");
    EXPECT_TRUE(SharedKey::selectedEvents()->isEmpty());

    const QPoint from = rectOf(3, "e2").center().toPoint();
    QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(grid(), from + QPoint(0, 30));
    QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 30));
    ASSERT_EQ(draggedData.size(), 2);
    EXPECT_EQ(draggedData[0].toStdString(), PlannerDayEventsDropDelegate::eventMimeType().toStdString() + "=e2");
    EXPECT_EQ(draggedData[1].toStdString(), "no urls");
    EXPECT_EQ(SharedKey::draggedEvents()->join(',').toStdString(), "e2");
}

TEST_F(TimedBlocksViewTest, AnEdgeDragOnTheGridResizesALocalEventAndAMoveDragMovesATask)
{
    SharedKey::allEvents().set({});
    writeEvent(root, "home", "standup", "Stand-up", "20250305T090000", "20250305T100000");
    loadDay(at(2025, 3, 5));
    const Event local = SharedKey::allEvents()->first();
    SharedKey::allCalendars().withLock([&](arch::IdentifiedArray<UserCalendar>& all) {
        all.set(UserCalendar(AccessRole::owner, "3E95FF", local.calendarID, "Home", CalendarSource::appleCalendar()));
    });
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7 && !blocks(3)->eventBlocks().empty(); }));
    const QRectF block = rectOf(3, local.id);
    const QPoint bottom(int(block.center().x()), int(block.bottom()) - 1);
    QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, bottom);
    for (int dy : {5, 12, 20, 31})
        QTest::mouseMove(grid(), bottom + QPoint(0, dy));
    QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, bottom + QPoint(0, 31));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedEvent(local.eventID)->endDate == at(2025, 3, 5, 10, 30); }));
    EXPECT_EQ(storedEvent(local.eventID)->startDate, at(2025, 3, 5, 9));

    // The report, 10:00 on Wednesday, taken a quarter hour down and one column on.
    const QRectF report = rectOf(3, "t1");
    const double column = grid()->columnRect(3).width();
    const QPoint start = (report.center() + QPointF(10, 0)).toPoint();
    QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(grid(), start + QPoint(20, 8));
    QTest::mouseMove(grid(), start + QPoint(int(column), 16));
    QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, start + QPoint(int(column), 16));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto t = storedTask("t1");
        return t && t->startDate == at(2025, 3, 6, 10, 15);
    }));
    EXPECT_EQ(*storedTask("t1")->endDate, at(2025, 3, 6, 11, 15));
}

TEST_F(TimedBlocksViewTest, TheStripFollowsEveryChangeOfItsEventsAndMarksInvitations)
{
    const auto deps = dependencies(1, now);
    std::unique_ptr<AllDayEventsView> strip;
    std::unique_ptr<AllDayEventsView> thursday;
    arch::withDependencies(deps, [&] {
        strip = std::make_unique<AllDayEventsView>(at(2025, 3, 5, 12));
        thursday = std::make_unique<AllDayEventsView>(at(2025, 3, 6, 12));
    });
    // Earlier start first; the conference (two days) before the birthday.
    EXPECT_EQ(strip->shownTitles().join(',').toStdString(), "Conference,Mum's birthday");
    EXPECT_EQ(thursday->shownTitles().join(',').toStdString(), "Retreat");
    ASSERT_EQ(thursday->chips().size(), 1);
    EXPECT_TRUE(thursday->chips()[0]->isPendingInvitation());
    EXPECT_TRUE(thursday->chips()[0]->isStartDay());
    EXPECT_FALSE(thursday->chips()[0]->isEndDay());
    EXPECT_TRUE(strip->chips()[0]->isEndDay()); // the conference's last day
    EXPECT_FALSE(strip->chips()[0]->isStartDay());
    EXPECT_EQ(strip->sizeHint().height(), 38);

    // A new title alone rebuilds the strip.
    SharedKey::allEvents().withLock([](arch::IdentifiedArray<Event>& all) {
        all.update("a2", [](Event& e) { e.title = "Birthday party"; });
    });
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return strip->shownTitles().join(',') == "Conference,Birthday party"; }));
    EXPECT_EQ(strip->chips()[1]->store()->event.title.toStdString(), "Birthday party");
    // A click selects the chip's event alone.
    SharedKey::selectedTasks().set({"t1"});
    QTest::mouseClick(strip->chips()[1], Qt::LeftButton);
    EXPECT_EQ(SharedKey::selectedEvents()->join(',').toStdString(), "a2");
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
}

TEST_F(TimedBlocksViewTest, TheCalendarListGroupsBySourceAndHidesCalendarsFromTheGrid)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    store->send(F::CalendarSelectionButtonTapped{});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->calendarList() != nullptr; }));
    auto* list = qobject_cast<CalendarSelectionView*>(view->calendarList());
    ASSERT_TRUE(list);
    // The capital letter sorts first.
    EXPECT_EQ(list->headings().join(',').toStdString(), "Apple Calendar,Me@example.com,me@example.com");
    EXPECT_LE(list->width(), 200);
    screenshots(view.get(), "planner-calendar-list");

    ASSERT_TRUE(list->square("work"));
    const int before = int(blocks(3)->eventBlocks().size());
    QTest::mouseClick(list->square("work"), Qt::LeftButton);
    EXPECT_FALSE(SharedKey::allCalendars()->byId("work")->isVisible);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return int(blocks(3)->eventBlocks().size()) == before - 2; }));
    EXPECT_TRUE(SharedKey::allEvents()->contains("e2")); // the events stay in the file
    QTest::mouseClick(list->square("work"), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return int(blocks(3)->eventBlocks().size()) == before; }));
    // A toggle of an unknown calendar changes nothing.
    const auto calendars = SharedKey::allCalendars().value();
    arch::Store<CalendarSelectionFeature> selection;
    selection.send(CalendarSelectionFeature::ToggleCalendarVisibility{"nowhere"});
    EXPECT_EQ(SharedKey::allCalendars().value(), calendars);
}

TEST_F(TimedBlocksViewTest, AnEventIdDraggedFromAnotherProgramIsRefused)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    const QPointF point(grid()->columnRect(4).left() + 20, 624);
    std::unique_ptr<QMimeData> data(PlannerDayEventsDropDelegate::eventMimeData("e2"));
    // Events sent from outside have no drag source in this program.
    QDragEnterEvent enter(point.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    arch::drainEventLoop();
    EXPECT_EQ(SharedKey::allEvents()->byId("e2")->startDate, at(2025, 3, 5, 10));
    EXPECT_FALSE(grid()->dropSlot());
}

// The grid keeps pictures of its blocks and of its ground: what it shows must
// follow every change of what they are drawn from, and land on the right
// pixels at any offset and device pixel ratio.
// An event's title reads on its block and on its all-day chip as painted: the title's pixels keep a
// contrast ratio of at least 4.5 to the fill beside them, in both schemes, plain and as an invitation.
// (Past and dragged blocks are dimmed on purpose and stay out of this; a selected one's title is white.)
TEST_F(TimedBlocksViewTest, EventTitlesReadOnTheirBlocksAndChipsAsPaintedInBothSchemes)
{
    const QStringList colours{"#3E95FF", "#FE3131", "#34C759", "#FF9500", "#5856D6",
                              "#AF52DE", "#8E8E93", "#FFCC00", "#5AC8FA"};
    QList<Event> events;
    QStringList ids;
    for (int i = 0; i < int(colours.size()); ++i) {
        ids << QStringLiteral("c%1").arg(i);
        events << googleEvent(ids.last(), "Weekly HMW sync", at(2025, 3, 7, 4 + 2 * i), at(2025, 3, 7, 5 + 2 * i, 30),
                              colours[i]);
        events << googleEvent(QStringLiteral("d%1").arg(i), "HMW", at(2025, 3, 8), at(2025, 3, 9), colours[i], "home",
                              true);
    }
    SharedKey::allEvents().set(arch::IdentifiedArray<Event>(events));
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return grid()->columnCount() == 7 && int(blocks(5)->eventBlocks().size()) == int(ids.size()); }));
    std::unique_ptr<AllDayEventsView> saturday;
    arch::withDependencies(dependencies(1, now), [&] { saturday = std::make_unique<AllDayEventsView>(at(2025, 3, 8, 12)); });
    ASSERT_EQ(saturday->chips().size(), colours.size());

    constexpr qreal ratio = 2; // stems of the glyphs cover whole pixels
    // The most distinct pixel of `area` (the text colour itself) against the pixel at `ground`.
    auto contrastIn = [&](const QImage& image, const QRectF& area, QPointF ground) {
        const QColor fill = image.pixelColor((ground * ratio).toPoint());
        double best = 0;
        for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio); ++y)
            for (int x = int(area.left() * ratio); x < int(area.right() * ratio); ++x)
                best = std::max(best, BlockTest::contrastRatio(image.pixelColor(x, y), fill));
        return best;
    };
    auto picture = [&](QWidget* widget) {
        QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Theme::customBackground()); // the ground the grid and the strip stand on
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    auto check = [&](const char* look) {
        for (const bool dark : {false, true}) {
            const QPalette light = QApplication::palette();
            if (dark) {
                VelCoreResources::setAppearance(Appearance::dark);
                QPalette palette = QApplication::style()->standardPalette();
                palette.setColor(QPalette::Window, Theme::customBackground());
                QApplication::setPalette(palette);
            }
            const std::string scheme = std::string(look) + (dark ? " dark " : " light ");
            const QImage image = picture(grid());
            for (int i = 0; i < int(ids.size()); ++i) {
                const QRectF r = rectOf(5, ids[i]);
                EXPECT_GE(contrastIn(image, QRectF(r.left() + 10, r.top() + 4, r.width() - 13, 18),
                                     QPointF(r.right() - 5, r.bottom() - 6)),
                          4.5)
                    << "block " << scheme << colours[i].toStdString();
            }
            for (int i = 0; i < int(colours.size()); ++i) {
                AllDayEventView* chip = saturday->chips()[i];
                const QImage pixels = picture(chip);
                EXPECT_GE(contrastIn(pixels, QRectF(12, 0, chip->width() / 2.0, chip->height()),
                                     QPointF(chip->width() - 12, 3)),
                          4.5)
                    << "chip " << scheme << chip->store()->color.toStdString();
            }
            if (dark) {
                VelCoreResources::setAppearance(std::nullopt);
                QApplication::setPalette(light);
            }
        }
    };
    check("plain");
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& all) {
        for (Event& e : events)
            all.update(e.id, [](Event& stored) { stored.attendees = {self(ResponseStatus::needsAction)}; });
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (const auto& block : blocks(5)->eventBlocks())
            if (block.store->event.attendees.isEmpty())
                return false;
        const QList<AllDayEventView*> chips = saturday->chips();
        return chips.size() == colours.size()
               && std::all_of(chips.begin(), chips.end(), [](AllDayEventView* c) { return c->isPendingInvitation(); });
    }));
    check("invitation");
}

TEST_F(TimedBlocksViewTest, TheGridsCachedPicturesFollowSelectionTitleSchemeOffsetAndPixelRatio)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    auto picture = [&](const QRect& region, qreal ratio = 1) {
        QImage image(region.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        grid()->render(&image, QPoint(), QRegion(region));
        return image;
    };
    const QRect whole = grid()->rect();
    const QRect review = rectOf(3, "e2").toAlignedRect();
    auto reviewPixels = [&] { return picture(whole).copy(review); };
    const QImage first = reviewPixels();

    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, review.center());
    ASSERT_EQ(SharedKey::selectedEvents()->join(',').toStdString(), "e2");
    EXPECT_NE(reviewPixels(), first) << "a selected block is drawn filled";
    SharedKey::selectedEvents().set({});
    EXPECT_EQ(reviewPixels(), first) << "the unselected block looks as before";

    SharedKey::allEvents().withLock([](arch::IdentifiedArray<Event>& all) {
        all.update("e2", [](Event& e) { e.title = "Budget"; });
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (const auto& block : blocks(3)->eventBlocks())
            if (block.store->id == "e2")
                return block.store->event.title == "Budget";
        return false;
    }));
    EXPECT_NE(reviewPixels(), first) << "a new title is drawn";

    // The same block painted alone at an offset, as a scroll does, and at twice the pixels.
    const QImage full = picture(whole);
    const QRect band(0, review.top() - 30, whole.width(), 200);
    EXPECT_EQ(picture(band).copy(review.translated(0, -band.top())), full.copy(review));
    const QImage sharp = picture(band, 2);
    // The leading colour bar of the block, solid in the event's colour, at both ratios.
    const QPoint bar(review.left() + 2, review.center().y());
    EXPECT_EQ(sharp.pixel(2 * (bar - band.topLeft())), full.pixel(bar));
    // The ground: an hour line's colour at an hour line, at both ratios.
    const int hourLine = int(PlannerGeometry::hourLineY(20, 60));
    const QPoint line(grid()->columnRect(1).center().x(), hourLine);
    EXPECT_EQ(picture(whole, 2).pixel(2 * line), full.pixel(line));

    // Another scheme repaints the ground and the blocks.
    const QPoint empty(grid()->columnRect(1).center().x(), hourLine + 30);
    const QRgb lightGround = full.pixel(empty);
    VelCoreResources::setAppearance(Appearance::dark);
    QPalette dark = QApplication::style()->standardPalette();
    dark.setColor(QPalette::Window, Theme::customBackground());
    QApplication::setPalette(dark);
    const QImage darkPicture = picture(whole);
    VelCoreResources::setAppearance(std::nullopt);
    QApplication::setPalette(QApplication::style()->standardPalette());
    EXPECT_NE(darkPicture.pixel(empty), lightGround);
    EXPECT_NE(darkPicture.copy(review), full.copy(review));
    EXPECT_EQ(picture(whole), full) << "back in the light scheme, the light pictures";
}

// Delete on the block the keyboard is on deletes it as its editor's delete row does: the task goes
// to Deleted; the grid keeps the focus.
TEST_F(TimedBlocksViewTest, DeleteOnABlockDeletesItAsItsEditorDoes)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    grid()->setFocus(Qt::TabFocusReason);
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Up})
        QTest::keyClick(grid(), key);
    ASSERT_TRUE(grid()->keyItem());
    ASSERT_EQ(grid()->keyItem()->id, "t1");
    QTest::keyClick(grid(), Qt::Key_Delete);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedTask("t1")->projectID == "deleted"; }));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto& items = grid()->column(3).blocks->items();
        return std::none_of(items.cbegin(), items.cend(), [](const auto& item) { return item.id == "t1"; });
    })) << "the deleted task stays on the grid";
    EXPECT_EQ(storedTask("t2")->projectID, BlockTest::task("t2", now, now).projectID) << "only the chosen task";
}

// From the keyboard: the grid is a Tab stop, the arrows go from block to block (in
// time within a day, to the nearest in time across days) without turning the week,
// Return opens the block as a click does, and assistive tools follow the focus.
TEST_F(TimedBlocksViewTest, TheArrowsMoveBetweenBlocksAndReturnOpensOne)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_TRUE(grid()->focusPolicy() & Qt::TabFocus);
    grid()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid()->hasFocus());
    const Date weekStart = SharedKey::displayStartDate().value();
    auto keyItem = [&] {
        const auto item = grid()->keyItem();
        return item ? std::to_string(item->column) + "/" + item->id.toStdString() : std::string("(none)");
    };
    EXPECT_EQ(keyItem(), "2/late") << "the first block of the week";

    const struct {
        Qt::Key key;
        const char* item;
    } steps[] = {
        {Qt::Key_Right, "3/inv"}, // 14:00, the nearest to 22:00 on Wednesday
        {Qt::Key_Up, "3/e4"},     {Qt::Key_Up, "3/t1"}, {Qt::Key_Up, "3/e2"},
        {Qt::Key_Down, "3/t1"},   {Qt::Key_Right, "4/dec"}, {Qt::Key_Left, "3/e4"}, // 11:00 on both days
        {Qt::Key_Up, "3/t1"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(keyItem(), step.item);
    }
    EXPECT_TRUE(SharedKey::displayStartDate().value() == weekStart) << "the arrows stayed in the grid";

    auto* accessible = QAccessible::queryAccessibleInterface(grid());
    QStringList focused;
    for (int i = 0; i < accessible->childCount(); ++i)
        if (accessible->child(i)->state().focused)
            focused << accessible->child(i)->text(QAccessible::Name);
    EXPECT_EQ(focused, QStringList{"Write the report"});

    QTest::keyClick(grid(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedTasks().value() == QStringList{"t1"}; }));
    grid()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid(), Qt::Key_Right);
    QTest::keyClick(grid(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::selectedEvents().value() == QStringList{"dec"}; }));
}
