// The planner page over a real calendar folder and a real store file: what a
// double click and the task panel's "New" button make, and what the user is
// told when a new event or a dropped task cannot be saved.
#include "PlannerTestSupport.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Clock.h"
#include "Components/Support.h"
#include "Platform/Settings/TypedSettings.h"

#include "Components/Buttons/VelIconButton.h"
#include "Components/Editor/EditorButton.h"
#include "Components/Editor/EditorTextField.h"
#include "Events/EventEditorView.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Planner/PlannerView.h"
#include "Planner/PlannerWeek/PlannerWeekView.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/TaskDropDelegate.h"

#include <VelCore/DesignSystem/VelCoreAssets.h>

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

#include <sqlite3.h>

using namespace PlannerTest;
using F = PlannerFeature;

namespace {

class PlannerNewItemsTest : public PlannerFixture {
protected:
    // Wednesday 5 March 2025 at 13:45 in New York.
    Date now = at(2025, 3, 5, 13, 45);
    std::optional<arch::Store<F>> store;
    std::unique_ptr<PlannerView> view;

    void SetUp() override
    {
        SharedKey::selectedDate().set(now);
        SharedKey::plannerLayout().set(PlannerLayout::week);
    }
    void TearDown() override
    {
        view.reset();
        QApplication::processEvents();
        // The warnings' three-second clearing runs, so no sleeper outlives the test.
        std::static_pointer_cast<arch::TestClock>(arch::dependency<arch::MainQueueProvider>())->run();
        PlannerFixture::TearDown();
    }

    // The planner as the app shows it, once it has read the calendar folder.
    void open(QSize size = QSize(1280, 820))
    {
        auto deps = dependencies(1, now);
        arch::withDependencies(deps, [&] {
            store.emplace(F::State(std::nullopt, 60), deps);
            view = std::make_unique<PlannerView>(*store);
        });
        view->resize(size);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return SharedKey::allCalendars()->byId("holidays") != nullptr; }));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return grid()->columnCount() == 7; }));
        // The neighbouring weeks' reads have listed the folder too.
        ASSERT_TRUE(background->drain());
    }
    DayGridSurface* grid() const { return view->weekBoard()->grid(); }
    void doubleClickFriday(int y)
    {
        const QRectF friday = grid()->columnRect(5);
        QTest::mouseDClick(grid(), Qt::LeftButton, Qt::NoModifier, QPoint(int(friday.left()) + 30, y));
    }
    // Light and dark pictures of the page at the narrowest the window allows,
    // with a new event made on today, whose day label is the longest.
    void newEventScreenshots()
    {
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true}) {
            if (dark) {
                VelCoreResources::setAppearance(Appearance::dark);
                QApplication::setPalette(ComponentTest::schemePalette());
            }
            SharedKey::selectedEvents().set({});
            open(QSize(760, 560));
            const QRectF wednesday = grid()->columnRect(3);
            // Where the grid is on screen (a click must land inside the window), clear of the other picture's event.
            const int y = grid()->visibleRegion().boundingRect().center().y() + (dark ? 100 : -100);
            QTest::mouseDClick(grid(), Qt::LeftButton, Qt::NoModifier, QPoint(int(wednesday.left()) + 20, y));
            EventEditorView* editor = nullptr;
            EXPECT_TRUE(TestSupport::waitUntil([&] { return (editor = qobject_cast<EventEditorView*>(view->editor())); }));
            if (editor) {
                EXPECT_EQ(editor->dateRow()->shownText(), "Today, Wed, Mar 5, 2025");
            }
            for (int turn = 0; turn < 3; ++turn)
                QApplication::processEvents();
            TestSupport::saveScreenshot(view.get(), dark ? QStringLiteral("PlannerView-newEvent-dark")
                                                         : QStringLiteral("PlannerView-newEvent"));
            view.reset();
            QApplication::processEvents();
            if (dark) {
                VelCoreResources::setAppearance(std::nullopt);
                QApplication::setPalette(light);
            }
        }
    }
    // A calendar made in the folder by another program after the planner read it.
    void addHomeCalendar()
    {
        QDir().mkpath(root + "/home");
        QFile name(root + "/home/displayname");
        ASSERT_TRUE(name.open(QIODevice::WriteOnly));
        name.write("Home");
        QFile color(root + "/home/color");
        ASSERT_TRUE(color.open(QIODevice::WriteOnly));
        color.write("#3E95FF");
    }
    QString homeFiles()
    {
        QString all;
        for (const QString& file : QDir(root + "/home").entryList({"*.ics"})) {
            QFile f(root + "/home/" + file);
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    QString warningTitle() const
    {
        const std::optional<Warning> warning = SharedKey::warning().value();
        return warning ? warning->title.key : QString();
    }
    // Makes every change of a stored task fail, as a full disk would.
    void failTaskUpdates()
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(manager.database->configuration().path.toUtf8().constData(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle,
                               "CREATE TRIGGER failUpdate BEFORE UPDATE ON SDTaskDo"
                               " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(handle);
    }
};

TEST_F(PlannerNewItemsTest, ANewEventShowsItsCalendarAndFullDayAndTakesTheTitleTypedAtOnce)
{
    QDir(root + "/home").removeRecursively();
    open();
    addHomeCalendar();
    doubleClickFriday(616);
    EventEditorView* editor = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (editor = qobject_cast<EventEditorView*>(view->editor())); }));
    EXPECT_EQ(editor->calendarRow()->shownText(), "Home");
    EXPECT_EQ(editor->dateRow()->shownText(), "Fri, Mar 7, 2025");
    // The cursor stands in the title: what is typed next is the event's title.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == editor->titleField()->input(); }));
    QTest::keyClicks(QApplication::focusWidget(), "Lunch with Ana");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return homeFiles().contains("SUMMARY:Lunch with Ana"); }, 5000))
        << homeFiles().toStdString();
    // The grid's block follows once the store has read the event back.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const QStringList selected = SharedKey::selectedEvents().value();
        const auto events = SharedKey::allEvents().value();
        return selected.size() == 1 && events.byId(selected.first())
               && events.byId(selected.first())->title == "Lunch with Ana";
    }));
    view.reset();
    newEventScreenshots();
}

TEST_F(PlannerNewItemsTest, ADoubleClickWithNoWritableCalendarSaysSoAndMakesNothing)
{
    // Access was allowed on an earlier run, and the only writable calendar has
    // gone since: the first grant's "Personal" is not made again.
    TypedSettings::instance().setValue(CalendarControl::accessSettingKey(), true);
    QDir(root + "/home").removeRecursively();
    open();
    doubleClickFriday(616);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !warningTitle().isEmpty(); }));
    EXPECT_EQ(warningTitle(), "No calendar for new events");
    EXPECT_TRUE(SharedKey::selectedEvents()->isEmpty());
    EXPECT_EQ(view->editor(), nullptr);
    EXPECT_TRUE(QDir(root + "/holidays").entryList({"*.ics"}).isEmpty());
}

TEST_F(PlannerNewItemsTest, TheNewButtonAddsATaskOnTheDayShownAndOpensItInTheEditor)
{
    open();
    view->nextButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->tasksHeaderText() != "Today Tasks"; }));
    QTest::mouseClick(view->newTaskButton(), Qt::LeftButton);
    EditTaskView* editor = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (editor = qobject_cast<EditTaskView*>(view->editor())); }));
    ASSERT_EQ(SharedKey::selectedTasks()->size(), 1);
    const QString id = SharedKey::selectedTasks()->first();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedTask(id).has_value(); }));
    const TaskDo stored = *storedTask(id);
    EXPECT_EQ(stored.projectID, Project::inboxID);
    ASSERT_TRUE(stored.startDate);
    EXPECT_EQ(text(*stored.startDate).substr(0, 10), "2025-03-12");
    EXPECT_FALSE(stored.startDateIncludesTime);

    // Closed untitled, as from Today, the task was not meant and goes.
    QTest::keyClick(editor->titleField()->input(), Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->editor() && !storedTask(id); }));
    EXPECT_FALSE(SharedKey::allTasks()->byId(id));

    QTest::mouseClick(view->newTaskButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (editor = qobject_cast<EditTaskView*>(view->editor())); }));
    const QString kept = SharedKey::selectedTasks()->first();
    QPlainTextEdit* title = editor->titleField()->input();
    title->setFocus();
    QTest::keyClicks(title, "Buy stamps");
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedTask(kept) && storedTask(kept)->title == "Buy stamps"; }, 5000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskTitles().contains("Buy stamps"); }));
}

TEST_F(PlannerNewItemsTest, ATaskDropTheStoreRefusesIsShownAsAWarning)
{
    TaskDo task = Build::task("t1");
    task.title = "Call the plumber";
    task.startDate = at(2025, 3, 5);
    storeTasks({task});
    open();
    failTaskUpdates();
    const QRectF thursday = grid()->columnRect(4);
    const QPointF point(thursday.left() + 20, 600);
    std::unique_ptr<QMimeData> data(TaskDropDelegate::mimeData("t1"));
    SharedKey::draggedTasks().set({"t1"});
    QDragEnterEvent enter(point.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &enter);
    QDropEvent drop(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &drop);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !warningTitle().isEmpty(); }));
    EXPECT_EQ(warningTitle(), "Error moving task");
    EXPECT_FALSE(storedTask("t1")->startDateIncludesTime);
}

} // namespace
