#include "TimedBlocksFixture.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace PlannerTest;
using F = PlannerFeature;
using namespace TimedBlocksViewTests;

namespace {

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

TEST_F(TimedBlocksViewTest, AnEventGoingOnFromTheDayBeforeIsNamedWhereNoChipOfThatDayStandsBesideIt)
{
    // The conference began on the 4th: on the 5th a day of its own names it, and so does the
    // week's first column; a column beside the 4th's leaves the name to that column.
    // The chip's title area: more than its plain fill when a name is drawn there.
    auto drawsText = [](AllDayEventView* chip) {
        const QImage image = chip->grab().toImage();
        QSet<QRgb> colours;
        for (int x = 16; x < std::min(image.width(), 90); ++x)
            colours.insert(image.pixel(x, image.height() / 2));
        return colours.size() > 3;
    };
    open(PlannerLayout::day);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->dayPager() && view->dayPager()->page(); }));
    AllDayEventsView* day = view->dayPager()->page()->allDayStrip();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !day->chips().isEmpty(); }));
    AllDayEventView* conference = day->chips()[0];
    ASSERT_EQ(conference->store()->event.title, "Conference");
    EXPECT_FALSE(conference->isStartDay());
    EXPECT_TRUE(conference->showsTitle());
    EXPECT_TRUE(drawsText(conference));

    view.reset();
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    QList<AllDayEventsView*> strips = view->weekBoard()->findChildren<AllDayEventsView*>();
    std::sort(strips.begin(), strips.end(), [](auto* a, auto* b) { return a->store()->date < b->store()->date; });
    ASSERT_EQ(strips.size(), 7);
    AllDayEventsView* wednesday = strips[3];
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !wednesday->chips().isEmpty(); }));
    EXPECT_FALSE(wednesday->chips()[0]->showsTitle()) << "the Tuesday column beside it names it";
    EXPECT_FALSE(drawsText(wednesday->chips()[0]));
    // Moved to begin the week before, the first column names it.
    SharedKey::allEvents().withLock([](arch::IdentifiedArray<Event>& all) {
        for (const Event& e : all.toList())
            if (e.title == "Conference")
                all.update(e.id, [](Event& c) { c.startDate = at(2025, 2, 28); });
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return !strips[0]->chips().isEmpty() && strips[0]->chips()[0]->store()->event.title == "Conference";
    }));
    EXPECT_TRUE(strips[0]->chips()[0]->showsTitle());
    EXPECT_TRUE(drawsText(strips[0]->chips()[0]));
    EXPECT_FALSE(strips[1]->chips()[0]->showsTitle());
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
// A past block fades its fill but keeps its title readable; dragged blocks are dimmed on purpose and
// stay out of this; a selected one's title is white.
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
        // The same on Monday, over before now.
        events << googleEvent(QStringLiteral("p%1").arg(i), "Weekly HMW sync", at(2025, 3, 3, 4 + 2 * i),
                              at(2025, 3, 3, 5 + 2 * i, 30), colours[i]);
    }
    SharedKey::allEvents().set(arch::IdentifiedArray<Event>(events));
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return grid()->columnCount() == 7 && int(blocks(5)->eventBlocks().size()) == int(ids.size())
                     && int(blocks(1)->eventBlocks().size()) >= int(ids.size()); }));
    std::unique_ptr<AllDayEventsView> saturday;
    arch::withDependencies(dependencies(1, now), [&] { saturday = std::make_unique<AllDayEventsView>(at(2025, 3, 8, 12)); });
    ASSERT_EQ(saturday->chips().size(), colours.size());

    constexpr qreal ratio = 2; // stems of the glyphs cover whole pixels
    // The most distinct pixel of `area` (the text colour itself) against the pixel at `ground`.
    auto contrastIn = [&](const QImage& image, const QRectF& area, QPointF ground) {
        return BlockTest::contrastIn(image, area, ground, ratio);
    };
    auto picture = [&](QWidget* widget) {
        QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Theme::customBackground()); // the ground the grid and the strip stand on
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    auto check = [&](const char* look) {
        BlockTest::inEachScheme([&](bool dark) {
            const std::string scheme = std::string(look) + (dark ? " dark " : " light ");
            const QImage image = picture(grid());
            for (int i = 0; i < int(ids.size()); ++i) {
                const QRectF r = rectOf(5, ids[i]);
                EXPECT_GE(contrastIn(image, QRectF(r.left() + 10, r.top() + 4, r.width() - 13, 18),
                                     QPointF(r.right() - 5, r.bottom() - 6)),
                          4.5)
                    << "block " << scheme << colours[i].toStdString();
                const QRectF past = rectOf(1, QStringLiteral("p%1").arg(i));
                EXPECT_GE(contrastIn(image, QRectF(past.left() + 10, past.top() + 4, past.width() - 13, 18),
                                     QPointF(past.right() - 5, past.bottom() - 6)),
                          4.5)
                    << "past block " << scheme << colours[i].toStdString();
            }
            for (int i = 0; i < int(colours.size()); ++i) {
                AllDayEventView* chip = saturday->chips()[i];
                const QImage pixels = picture(chip);
                EXPECT_GE(contrastIn(pixels, QRectF(12, 0, chip->width() / 2.0, chip->height()),
                                     QPointF(chip->width() - 12, 3)),
                          4.5)
                    << "chip " << scheme << chip->store()->color.toStdString();
            }
        });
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
    grid()->clearFocus(); // the clicked block is the keyboard's too: its ring aside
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

// A tall block's translucent fill is painted a few device rows at a time: every row of it over
// the same ground shows the same colour, with no row painted twice or left out where one stretch of
// rows meets the next, at whole and fractional pixel ratios.
TEST_F(TimedBlocksViewTest, ATallBlocksFillIsEvenFromTopToBottomAtEveryPixelRatio)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
    // The interviews, two hours of Wednesday.
    const QRectF block = rectOf(3, "e3");
    ASSERT_GT(block.height(), 100);
    const QRect region = block.toAlignedRect().adjusted(-4, -4, 4, 4);
    // The ground under it, as Tuesday shows it at those hours with nothing on them (its hour
    // lines show through the fill).
    const int shift = int(grid()->columnRect(3).left() - grid()->columnRect(2).left());
    const QRectF hours(0, block.top() - 4, grid()->columnRect(2).width(), block.height() + 8);
    for (const auto& item : grid()->column(2).blocks->items())
        ASSERT_FALSE(item.rect.intersects(hours)) << item.id.toStdString() << " stands on Tuesday then";
    auto picture = [&](const QRect& area, qreal ratio) {
        QImage image((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        grid()->render(&image, QPoint(), QRegion(area));
        return image;
    };
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = picture(region, ratio);
        const QImage ground = picture(region.translated(-shift, 0), ratio);
        const int x = int(std::ceil((block.left() + 5 - region.left()) * ratio)); // between its bar and its text
        const int top = int(std::ceil((block.top() + 6 - region.top()) * ratio));
        const int bottom = int((block.bottom() - 6 - region.top()) * ratio);
        const QRgb fill = image.pixel(x, top);
        EXPECT_NE(fill, ground.pixel(x, top)) << "the block is drawn there";
        int rows = 0, uneven = 0;
        for (int y = top; y <= bottom; ++y) {
            if (ground.pixel(x, y) != ground.pixel(x, top))
                continue;
            ++rows;
            if (image.pixel(x, y) != fill)
                ++uneven;
        }
        EXPECT_GT(rows, int(90 * ratio));
        EXPECT_EQ(uneven, 0) << "rows of another colour in the fill at x " << x;
    }
}

} // namespace
