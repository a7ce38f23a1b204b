#include "TimedBlocksFixture.h"

#include "Components/Buttons/PickerButton.h"
#include "Style/Fonts/FontManager.h"

#include <QHBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace PlannerTest;
using namespace TimedBlocksViewTests;

namespace {

// The week board as the app window shows it at its smallest, 1000 × 600: the planner beside the
// docked sidebar at its default width and its divider (here a plain stand-in of that width). On
// Friday four events and two timed tasks lie over one another from 14:00; on Wednesday three
// blocks share 10:00 and a fourth follows at 11:00.
class TimedBlocksCrowdedTest : public TimedBlocksViewTest {
protected:
    std::unique_ptr<QWidget> window;

    ~TimedBlocksCrowdedTest() override
    {
        if (view)
            view->setParent(nullptr); // the fixture deletes it
    }

    void SetUp() override
    {
        TimedBlocksViewTest::SetUp();
        QList<Event> events = SharedKey::allEvents().value().toList();
        events << googleEvent("f1", "Planning", at(2025, 3, 7, 14), at(2025, 3, 7, 15), "#3E95FF")
               << googleEvent("f2", "Budget review", at(2025, 3, 7, 14), at(2025, 3, 7, 15, 30), "#FE3131", "work")
               << googleEvent("f3", "Hiring sync", at(2025, 3, 7, 14, 15), at(2025, 3, 7, 15), "#34C759", "Team")
               << googleEvent("f4", "1:1 with Sam", at(2025, 3, 7, 14, 30), at(2025, 3, 7, 15, 30), "#FF9500");
        SharedKey::allEvents().set(arch::IdentifiedArray<Event>(events));
        storeTasks({BlockTest::task("ft1", at(2025, 3, 7, 14), at(2025, 3, 7, 14, 45)),
                    BlockTest::task("ft2", at(2025, 3, 7, 14, 30), at(2025, 3, 7, 15))});
        SharedKey::allTasks().withLock([](arch::IdentifiedArray<TaskDo>& all) {
            all.update("t1", [](TaskDo& t) { t.title = "Write the report"; });
            all.update("ft1", [](TaskDo& t) { t.title = "Draft agenda"; });
            all.update("ft2", [](TaskDo& t) { t.title = "Call the venue"; });
        });
    }

    void openSmallest()
    {
        SharedKey::plannerLayout().set(PlannerLayout::week);
        const auto deps = dependencies(1, now);
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* sidebar = new QWidget(window.get());
        sidebar->setFixedWidth(181);
        row->addWidget(sidebar);
        arch::withDependencies(deps, [&] {
            store.emplace(PlannerFeature::State(std::nullopt, 60), deps);
            view = std::make_unique<PlannerView>(*store);
        });
        row->addWidget(view.get(), 1);
        window->resize(1000, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return view->weekBoard() && grid()->columnCount() == 7 && blocks(5) && blocks(5)->items().size() == 6;
        }));
        scrollTo(PlannerGeometry::minuteY(9 * 60 + 30, 60));
    }

    // Pictures of the window in the light and the dark scheme, texts' contrast checked.
    void lightAndDark(const QString& name)
    {
        QApplication::processEvents();
        TestSupport::saveScreenshot(window.get(), name);
        const QPalette light = QApplication::palette();
        VelCoreResources::setAppearance(Appearance::dark);
        QApplication::setPalette(PlannerTest::darkPalette());
        QApplication::processEvents();
        TestSupport::saveScreenshot(window.get(), name + QStringLiteral("-dark"));
        VelCoreResources::setAppearance(std::nullopt);
        QApplication::setPalette(light);
        QApplication::processEvents();
    }

    int markerWith(int column, const QString& id) const
    {
        const auto& markers = blocks(column)->markers();
        for (int i = 0; i < int(markers.size()); ++i)
            if (markers[i].ids.contains(id))
                return i;
        return -1;
    }
};

// Every block of a crowded column is either wide enough for its start time, which it shows, or
// counted in a "+N" marker readable in both schemes; each keeps its accessible child.
TEST_F(TimedBlocksCrowdedTest, AtTheSmallestWindowEveryBlockShowsItsStartOrIsCountedInAMarker)
{
    openSmallest();
    // Side by side, Friday's six would be slivers.
    ASSERT_LT(grid()->columnRect(5).width() / 6 - 4, 12);
    const double least = TimedDayBlocks::leastWidth();
    const double narrow = TimedDayBlocks::narrowWidth();
    const QFontMetricsF timeMetrics(customFont(TextStyle::Footnote));
    ASSERT_GE(least, 10 + timeMetrics.horizontalAdvance("00:00") + 2);

    int total = 0;
    for (int c = 0; c < 7; ++c) {
        QStringList counted;
        for (const auto& marker : blocks(c)->markers())
            counted << marker.ids;
        QStringList unique = counted;
        unique.removeDuplicates();
        EXPECT_EQ(unique.size(), counted.size()) << "a block counted twice in column " << c;
        for (const auto& item : blocks(c)->items()) {
            ++total;
            SCOPED_TRACE(item.id.toStdString());
            if (!item.hidden) {
                EXPECT_GE(item.rect.width(), least - 1e-9);
                EXPECT_FALSE(counted.contains(item.id));
                continue;
            }
            const int marker = markerWith(c, item.id);
            ASSERT_GE(marker, 0) << "a block neither drawn nor counted";
            EXPECT_EQ(item.rect, blocks(c)->markerRect(marker));
        }
    }
    // Friday keeps the longest of 14:00 and counts the other five; Wednesday its longest and three.
    ASSERT_EQ(blocks(5)->markers().size(), 1);
    EXPECT_EQ(blocks(5)->markers()[0].ids, (QStringList{"f1", "ft1", "f3", "f4", "ft2"}));
    ASSERT_EQ(blocks(3)->markers().size(), 1);
    EXPECT_EQ(blocks(3)->markers()[0].ids, (QStringList{"e2", "t1", "e4"}));
    EXPECT_EQ(TimedDayBlocks::markerText(5), "+5");

    // One accessible child for every block, drawn or counted, named by its title and described by
    // its times; a counted one stands where its marker is.
    auto* accessible = QAccessible::queryAccessibleInterface(grid());
    ASSERT_TRUE(accessible);
    ASSERT_EQ(accessible->childCount(), total);
    QMap<QString, QAccessibleInterface*> children;
    for (int i = 0; i < accessible->childCount(); ++i) {
        EXPECT_FALSE(accessible->child(i)->text(QAccessible::Name).isEmpty());
        children.insert(accessible->child(i)->text(QAccessible::Name), accessible->child(i));
    }
    ASSERT_TRUE(children.contains("1:1 with Sam"));
    EXPECT_EQ(children["1:1 with Sam"]->text(QAccessible::Description).toStdString(), "14:30 – 15:30");
    const QRectF friday = blocks(5)->markerRect(0).translated(grid()->columnRect(5).left(), 0);
    EXPECT_EQ(children["1:1 with Sam"]->rect(),
              QRect(grid()->mapToGlobal(friday.topLeft().toPoint()), friday.size().toSize()));
    ASSERT_TRUE(children.contains("Call the venue"));

    // As painted: the marker's count and a narrow block's start time read on their fills.
    constexpr qreal ratio = 2;
    auto contrastIn = [&](const QImage& image, const QRectF& area, QPointF ground) {
        return BlockTest::contrastIn(image, area, ground, ratio);
    };
    auto picture = [&] {
        QImage image(grid()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Theme::customBackground());
        grid()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QRectF budget = rectOf(5, "f2");
    ASSERT_LT(budget.width(), narrow) << "Friday's drawn block leads with its start time";
    BlockTest::inEachScheme([&](bool dark) {
        const QImage image = picture();
        const double line = timeMetrics.height();
        for (int c : {3, 5}) {
            const QRectF marker = blocks(c)->markerRect(0).translated(grid()->columnRect(c).left(), 0);
            EXPECT_GE(contrastIn(image, QRectF(marker.left() + 2, marker.top() + 4, marker.width() - 4, line),
                                 QPointF(marker.left() + 2, marker.bottom() - 3)),
                      4.5)
                << "marker of column " << c << (dark ? " dark" : " light");
        }
        EXPECT_GE(contrastIn(image, QRectF(budget.left() + 10, budget.top() + 4, budget.width() - 12, line),
                             QPointF(budget.right() - 3, budget.bottom() - 3)),
                  4.5)
            << "start time" << (dark ? " dark" : " light");
    });
    scrollTo(PlannerGeometry::minuteY(9 * 60 + 30, 60));
    lightAndDark("planner-week-crowded");
}

// A click on a marker lists the blocks it counts, each with its times; choosing one selects it
// as a click on its block would, and the keyboard is on it. A double click there makes no event.
TEST_F(TimedBlocksCrowdedTest, AClickOnTheMarkerListsTheBlocksItCountsAndChoosingOneSelectsIt)
{
    openSmallest();
    ASSERT_EQ(blocks(5)->markers().size(), 1);
    const QRectF marker = blocks(5)->markerRect(0).translated(grid()->columnRect(5).left(), 0);
    QScrollBar* scroll = view->weekBoard()->scrollArea()->verticalScrollBar();
    const int scrolled = scroll->value();
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, marker.center().toPoint());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return blocks(5)->hiddenList() && blocks(5)->hiddenList()->isVisible(); }));
    EXPECT_EQ(scroll->value(), scrolled) << "the grid stays where it was clicked";
    QWidget* list = blocks(5)->hiddenList();
    QStringList names;
    QList<PickerButton*> rows;
    for (auto* row : list->findChildren<PickerButton*>()) {
        rows << row;
        names << row->accessibleName() + " " + row->accessibleDescription();
    }
    EXPECT_EQ(names.join(", ").toStdString(),
              "Planning 14:00 – 15:00, Draft agenda 14:00 – 14:45, Hiring sync 14:15 – 15:00, "
              "1:1 with Sam 14:30 – 15:30, Call the venue 14:30 – 15:00");
    // The list stands inside the window and leaves the marker in sight.
    const QRect inWindow(list->mapTo(window.get(), QPoint(0, 0)), list->size());
    EXPECT_TRUE(window->rect().contains(inWindow));
    const QRect markerInWindow(grid()->mapTo(window.get(), marker.topLeft().toPoint()), marker.size().toSize());
    EXPECT_FALSE(inWindow.intersects(markerInWindow));
    lightAndDark("planner-week-crowded-list");

    SharedKey::selectedTasks().set({"t1"});
    QTest::mouseClick(rows[3], Qt::LeftButton);
    EXPECT_EQ(SharedKey::selectedEvents()->join(',').toStdString(), "f4");
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !blocks(5)->hiddenList(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->keyItem().has_value(); }));
    EXPECT_EQ(grid()->keyItem()->id.toStdString(), "f4");
    lightAndDark("planner-week-crowded-selected");

    // A task from the list, after the page made room for the event's editor.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return markerWith(5, "ft2") >= 0; }));
    const QRectF again = blocks(5)->markerRect(markerWith(5, "ft2")).translated(grid()->columnRect(5).left(), 0);
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, again.center().toPoint());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return blocks(5)->hiddenList() && blocks(5)->hiddenList()->isVisible(); }));
    PickerButton* venue = nullptr;
    for (auto* row : blocks(5)->hiddenList()->findChildren<PickerButton*>())
        if (row->accessibleName() == "Call the venue")
            venue = row;
    ASSERT_TRUE(venue);
    QTest::mouseClick(venue, Qt::LeftButton);
    EXPECT_EQ(SharedKey::selectedTasks()->join(',').toStdString(), "ft2");
    EXPECT_TRUE(SharedKey::selectedEvents()->isEmpty());

    const qsizetype events = SharedKey::allEvents()->size();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !blocks(5)->hiddenList() && markerWith(5, "f1") >= 0; }));
    const QRectF third = blocks(5)->markerRect(markerWith(5, "f1")).translated(grid()->columnRect(5).left(), 0);
    QTest::mouseDClick(grid(), Qt::LeftButton, Qt::NoModifier, third.center().toPoint());
    arch::drainEventLoop();
    EXPECT_EQ(SharedKey::allEvents()->size(), events) << "a double click on a marker makes no event";

    // From the keyboard: Escape closes the list, and Return opens the first block the marker counts.
    SharedKey::selectedTasks().set({});
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, third.center().toPoint());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return blocks(5)->hiddenList() != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !blocks(5)->hiddenList() && grid()->hasFocus(); }));
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(SharedKey::selectedEvents()->join(',').toStdString(), "f1");
}

} // namespace
