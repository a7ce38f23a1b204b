/*
 * Drives the whole planner view through its layouts: the week board, the day pager, and a stored
 * month layout that shows the week board. The tests click the toolbar, the lists and the keyboard
 * as a user would, then read both the widgets and the shared keys for the layout, the selected
 * date and the first day shown. Much of the view settles in the event loop, so new pages, titles
 * and lists are awaited before they are checked. The fixture's view is built on its store, which
 * must outlive it.
 */
#include "PlannerViewFixture.h"
#include "Planner/CalendarSelection/CalendarSelectionView.h"

#include "Components/DatePicker/DatePickerView.h"
#include "Components/DatePicker/DaySelectionView.h"
#include "Planner/PlannerLog.h"

#include <QLoggingCategory>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace PlannerTest;
using F = PlannerFeature;
using namespace PlannerViewTests;

namespace {

// Besides titles and navigation, this compares the side panel's rows pixel by pixel with a
// TaskView of the same task, and reads the painted blocks through accessibility, since they are
// not widgets of their own.
TEST_F(PlannerViewTest, TheWeekBoardShowsTheWeekAndMovesWithTheToolbar)
{
    open(PlannerLayout::week);
    ASSERT_TRUE(view->weekBoard());
    EXPECT_FALSE(view->dayPager());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->weekBoard()->dayTitles().size() == 7; }));
    EXPECT_EQ(view->weekBoard()->dayTitles().first().toStdString(), "Sun 02");
    EXPECT_EQ(view->monthText().toStdString(), "March");
    EXPECT_EQ(view->yearText().toStdString(), "2025");
    EXPECT_EQ(view->layoutButton()->text().toStdString(), "Week");
    // Two all-day events on the busiest day.
    EXPECT_EQ(view->weekBoard()->allDayHeight(), 40);
    // The timed task of the day is on the board, not in the panel's list.
    EXPECT_EQ(view->taskTitles(), QStringList{"Call the plumber"});
    // The list is the day's: its rows are drawn as Today's rows, with no day or time pill.
    TaskListView* list = view->taskListView();
    for (const TaskDo& task : list->tasks()) {
        const QRect rect = list->rowRect(task.id);
        QImage drawn(rect.size(), QImage::Format_ARGB32);
        // DrawChildren leaves out the widget's own background, so both images start from the same
        // window colour. Without that the unpainted pixels would be undefined and the comparison
        // meaningless.
        drawn.fill(list->palette().color(QPalette::Window));
        QPainter onDrawn(&drawn);
        list->viewport()->render(&onDrawn, QPoint(), QRegion(rect), QWidget::DrawChildren);
        onDrawn.end();
        TaskView todays(arch::Store<TaskFeature>(TaskFeature::State(true, task)), false, false);
        todays.setPalette(list->palette());
        todays.resize(rect.size());
        // This view is never shown, so its layouts have to be settled by hand before it is
        // rendered.
        todays.settleLayouts();
        EXPECT_EQ(todays.dayPillText() + todays.timePillText(), QString()) << task.title.toStdString();
        QImage expected(rect.size(), QImage::Format_ARGB32);
        expected.fill(list->palette().color(QPalette::Window));
        QPainter onExpected(&expected);
        todays.render(&onExpected, QPoint(), QRegion(), QWidget::DrawChildren);
        onExpected.end();
        // The comparison is exact, so size, palette and background must be the same on both sides.
        EXPECT_TRUE(drawn == expected) << task.title.toStdString();
    }

    // The visible events and timed tasks are painted items, each an accessible child.
    auto* accessible = QAccessible::queryAccessibleInterface(grid());
    ASSERT_TRUE(accessible);
    QStringList names;
    for (int i = 0; i < accessible->childCount(); ++i)
        names << accessible->child(i)->text(QAccessible::Name);
    // Sorted so that the check does not depend on the order of the accessible children.
    names.sort();
    EXPECT_EQ(names.join(", ").toStdString(),
              "Dentist, Design review, Lunch with Ana, Pay invoices, Planning, Stand-up, Workshop, Write the report");
    // The grid opens with the current hour in the middle.
    QScrollArea* scroll = view->weekBoard()->scrollArea();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return scroll->verticalScrollBar()->value() > 0; }));
    // The tolerance is half a row around the row's centre. With the 13:00 line at 802.5, the
    // middle of the view may lie from 802.5 to 862.5, which is any point between 13:00 and 14:00.
    const double middle = scroll->verticalScrollBar()->value() + scroll->viewport()->height() / 2.0;
    // The middle of the view lies within the 13:00 row.
    EXPECT_NEAR(middle, PlannerGeometry::hourLineY(13, 60) + 30, 30);
    screenshots(view.get(), QStringLiteral("planner-week"));

    view->nextButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->weekBoard()->dayTitles().value(0) == "Sun 09"; }));
    EXPECT_EQ(text(*SharedKey::displayStartDate()), "2025-03-09 00:00");
    view->previousButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->weekBoard()->dayTitles().value(0) == "Sun 02"; }));
}

// With the month layout stored, the button says so but no row of the list is marked. Next moves by
// a week: the selected date goes from the 5th to the 12th and keeps its 13:45, while the first day
// shown becomes Sunday the 9th at midnight.
TEST_F(PlannerViewTest, AStoredMonthLayoutShowsTheWeekBoardAndNavigates)
{
    open(PlannerLayout::month);
    ASSERT_TRUE(view->weekBoard());
    EXPECT_EQ(view->layoutButton()->text().toStdString(), "Month");
    for (PickerButton* row : view->layoutRows())
        EXPECT_FALSE(row->isSelected()) << row->accessibleName().toStdString();
    view->nextButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return text(*SharedKey::displayStartDate()) == "2025-03-09 00:00"; }));
    EXPECT_EQ(text(*SharedKey::selectedDate()), "2025-03-12 13:45");
}

// Each page has a store for its own day, set to midnight, while the shared selected date keeps the
// time of day as pages turn.
TEST_F(PlannerViewTest, TheDayLayoutPagesThroughDaysOnStoresOfTheirOwn)
{
    open(PlannerLayout::day);
    ASSERT_TRUE(view->dayPager());
    EXPECT_FALSE(view->weekBoard());
    PlannerDayView* page = view->dayPager()->page();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleText().toStdString(), "Wed 05");
    EXPECT_EQ(page->allDayStrip()->shownTitles().join(", ").toStdString(), "Conference, Mum's birthday");
    EXPECT_EQ(text(page->store()->day), "2025-03-05 00:00");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->grid()->column(0).blocks->items().size() == 4; }));
    screenshots(view.get(), QStringLiteral("planner-day"));

    view->nextButton()->click();
    // The old page serves only as an address to compare with; it is not used again once the page
    // has turned.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->dayPager()->page() && view->dayPager()->page() != page; }));
    EXPECT_EQ(view->dayPager()->page()->titleText().toStdString(), "Thu 06");
    EXPECT_EQ(view->tasksHeaderText().toStdString(), "Tomorrow Tasks");
    // A page turn writes the bound date; its debug line stays in the pager's own category.
    static QList<std::pair<QByteArray, QString>> logged;
    logged.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& line) {
        logged.append({QByteArray(context.category ? context.category : ""), line});
    });
    view->dayPager()->turnPage(-1);
    // The handler and the filter rules go back before the first assertion on the log, because a
    // failing ASSERT leaves the test at once. The line must therefore be written within turnPage
    // itself.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    const auto pagerLine = std::find_if(logged.cbegin(), logged.cend(), [](const auto& l) { return l.second.contains("currentDate"); });
    ASSERT_NE(pagerLine, logged.cend());
    EXPECT_EQ(pagerLine->first, "com.velbin.DayPageController");
    EXPECT_EQ(text(*SharedKey::selectedDate()), "2025-03-05 13:45");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->dayPager()->page()->titleText() == "Wed 05"; }));

    // The entry at index 2 is the day after the given date, here across the end of a year.
    // Identifiers have no leading zeros and no time, so reading one back gives midnight, and text
    // that is no date gives nothing.
    const QList<Date> arranged = DayPageController::arrangedDates(at(2025, 12, 31, 14, 30), calendar());
    EXPECT_EQ(DayPageController::identifier(arranged[2], calendar()).toStdString(), "2026-1-1");
    EXPECT_EQ(text(*DayPageController::dateForIdentifier("2026-1-1", calendar())), "2026-01-01 00:00");
    EXPECT_FALSE(DayPageController::dateForIdentifier("Unknown", calendar()));
}

// On a calendar whose weeks start on Monday the board takes the side panel's month picker's
// weeks (from Sunday): the picker marks the board's seven days in one of its rows.
TEST_F(PlannerViewTest, TheBoardAndTheMonthPickerMarkTheSameWeekWhateverTheFirstWeekday)
{
    for (const int firstWeekday : {1, 2}) {
        SCOPED_TRACE(firstWeekday);
        SharedKey::plannerLayout().set(PlannerLayout::week);
        SharedKey::selectedDate().set(now);
        // The view goes before the store is replaced, because emplace destroys the store the view
        // was built on.
        view.reset();
        const auto deps = dependencies(firstWeekday, now);
        // The dependencies are needed twice: around the construction, for the state and the view,
        // and in the store for its later work.
        arch::withDependencies(deps, [&] {
            store.emplace(PlannerFeature::State(std::nullopt, 60), deps);
            view = std::make_unique<PlannerView>(*store);
        });
        view->resize(1280, 820);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->weekBoard() && view->weekBoard()->dayTitles().size() == 7; }));
        EXPECT_EQ(view->weekBoard()->dayTitles().first().toStdString(), "Sun 02");
        EXPECT_EQ(view->weekBoard()->dayTitles().last().toStdString(), "Sat 08");
        auto* picker = view->findChild<DatePickerView*>();
        ASSERT_TRUE(picker);
        QSet<int> rows;
        int marked = 0;
        for (int i = 0; i < int(picker->dayViews().size()); ++i)
            if (picker->dayViews()[i]->isInRange()) {
                // Seven days make a row. In a grid that starts on Sunday 23 February, 2 to 8 March
                // have indexes 7 to 13, all in row 1. Starting on Monday 24 February they would
                // have 6 to 12 and fall into two rows.
                rows.insert(i / 7);
                ++marked;
            }
        EXPECT_EQ(marked, 7);
        EXPECT_EQ(rows.size(), 1) << "the shown week in one row of the picker";
    }
}

// The two lists exclude each other: opening the calendars closes the layouts, so the layout list
// has to be opened again before a row is clicked. Choosing a row stores the layout, replaces the
// board by the pager and closes the list.
TEST_F(PlannerViewTest, TheLayoutListSwitchesToTheDayPager)
{
    open(PlannerLayout::week);
    view->layoutButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->layoutList()->isVisible(); }));
    view->calendarsButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->calendarList() && view->calendarList()->isVisible(); }));
    EXPECT_FALSE(view->layoutList()->isVisible());
    view->layoutButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->layoutList()->isVisible(); }));
    view->layoutRows().first()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->dayPager() != nullptr; }));
    EXPECT_EQ(*SharedKey::plannerLayout(), PlannerLayout::day);
    EXPECT_FALSE(view->layoutList()->isVisible());
}

// The calendar and layout lists from the keyboard: the focus goes into the list as it opens (its
// first control), a toggled calendar keeps it, Escape closes the list and gives it back to its
// button; an editor opening closes them.
TEST_F(PlannerViewTest, TheCalendarAndLayoutListsWorkFromTheKeyboard)
{
    open(PlannerLayout::week);
    // Focus and key events need an active window; without one focusWidget() could be null.
    view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    struct Case {
        const char* list;
        QWidget* button;
        // A function rather than a pointer, as the list may not exist before its button is pressed
        // or after it closes.
        std::function<QWidget*()> shown;
    };
    const Case cases[] = {
        {"calendars", view->calendarsButton(), [&] { return view->calendarList(); }},
        {"layouts", view->layoutButton(), [&] { return view->layoutList(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        c.button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.button, Qt::Key_Space);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return c.shown() && c.shown()->isVisible(); }));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return c.shown()->isAncestorOf(QApplication::focusWidget()); }))
            << "the keyboard stayed outside the list";
        if (QString::fromLatin1(c.list) == QStringLiteral("calendars")) {
            auto* list = qobject_cast<CalendarSelectionView*>(c.shown());
            ASSERT_TRUE(list);
            screenshots(view.get(), QStringLiteral("planner-calendar-list-keyboard"));
            // The focused control's object name is its calendar's id, which lets the test find the
            // same square again after the toggle.
            const QString id = QApplication::focusWidget()->objectName();
            ASSERT_TRUE(list->square(id));
            const bool before = list->square(id)->isChecked();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            // The square is looked up on each poll, so the check holds even if the list rebuilds
            // its rows on a toggle. The focus must then be on the square that is there now.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return list->square(id) && list->square(id)->isChecked() != before; }));
            EXPECT_EQ(QApplication::focusWidget(), list->square(id)) << "the toggle dropped the keyboard";
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Closed may mean hidden or gone, and both count. The focus has to be back on the button
        // that opened the list, or the keyboard user would lose their place.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !c.shown() || !c.shown()->isVisible(); })) << "Escape left it open";
        EXPECT_EQ(QApplication::focusWidget(), c.button);
    }
    // An editor opening closes an open list.
    view->calendarsButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->calendarList() && view->calendarList()->isVisible(); }));
    ASSERT_FALSE(view->taskTitles().isEmpty());
    // Selecting a task is what opens its editor here; the check before it makes sure there is a
    // first task to select.
    SharedKey::selectedTasks().set({view->taskListView()->tasks().first().id});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->calendarList() || !view->calendarList()->isVisible(); }))
        << "the list stayed open over the editor";
}

} // namespace
