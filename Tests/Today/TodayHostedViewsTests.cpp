// What the Today page hosts beside its task list: the event editor over the
// page for the event selected alone, writing to a real calendar folder; the
// planner's day column as the timeline; and the greeting of the assistant's
// tables.
#include "TodayTestSupport.h"

#include "Components/Editor/EditorTextField.h"
#include "Components/Support.h"
#include "Components/TimeFields/TimeSelectorView.h"
#include "Events/EventCalendarWrites.h"
#include "Events/EventEditorView.h"
#include "Tasks/Editor/EditTaskView.h"
#include "Tasks/Editor/TaskSaveQueue.h"
#include "Planner/PlannerDay/PlannerDayView.h"
#include "Planner/PlannerDayEvents/DayGridSurface.h"
#include "Support/TestEnvironment.h"
#include "SystemCalendar/CalendarFixtures.h"
#include "Today/TodayView.h"
#include "Utilities/AwaitTask.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace TodayTest;
using F = TodayFeature;

namespace {

// The Today page in a window of its own, over a vdir folder with one
// writable calendar holding a meeting today from 10:00 to 11:00.
class TodayHostedViewsTest : public TodayFixture {
protected:
    void SetUp() override
    {
        root = TestSupport::testRoot() + QStringLiteral("/calendars");
        home = CalendarFixtures::makeCalendar(root, QStringLiteral("home"), QStringLiteral("Home"));
        calendarStore = std::make_shared<VdirCalendarStore>(root, zone);
        control = std::make_shared<CalendarControl>(calendarStore, zone, [](QString) -> QCoro::Task<bool> { co_return true; });
        SharedKey::allCalendars().withLock([](arch::IdentifiedArray<UserCalendar>& all) {
            all = arch::IdentifiedArray<UserCalendar>();
            all.appendIfAbsent(UserCalendar(AccessRole::owner, QStringLiteral("#336699"), QStringLiteral("home"),
                                            QStringLiteral("Home"), CalendarSource::appleCalendar()));
        });
        const QString day = now.toQDateTime(zone).date().toString(QStringLiteral("yyyyMMdd"));
        const QString tz = zone.id();
        CalendarFixtures::writeFile(home + QStringLiteral("/m.ics"),
                                    CalendarFixtures::ics(QStringLiteral("BEGIN:VEVENT\nUID:m\nSUMMARY:Meeting\n"
                                                                         "DTSTART;TZID=%1:%2T100000\n"
                                                                         "DTEND;TZID=%1:%2T110000\nEND:VEVENT")
                                                              .arg(tz, day)));
        awaitTask(control->refreshEvents({now}));
        UserInfo user = SharedKey::userInfo().value();
        user.nickname = "Ada";
        SharedKey::userInfo().set(user);
    }

    void TearDown() override
    {
        // The banners' clearing and the page's background work end with the test.
        std::static_pointer_cast<arch::TestClock>(arch::dependency<arch::MainQueueProvider>())->run();
        ASSERT_TRUE(background->drain());
    }

    arch::Store<TodayFeature> hostedStore()
    {
        auto base = dependencies();
        auto c = control;
        return arch::Store<TodayFeature>(TodayFeature::State{}, [base, c](arch::DependencyValues& d) {
            base(d);
            d.set<CalendarControlProvider>(c);
        });
    }

    // The page in a window, made in the scope of the store's calendar, as the detail column makes it.
    TodayView* open(QWidget& window)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto c = control;
        auto* view = arch::withDependencies([c](arch::DependencyValues& d) { d.set<CalendarControlProvider>(c); },
                                            [&] { return new TodayView(hostedStore()); });
        layout->addWidget(view);
        window.resize(1200, 760);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return view;
    }

    QString meetingEntry() const
    {
        for (const Event& e : SharedKey::allEvents().value())
            if (e.eventID == QStringLiteral("home/m"))
                return e.id;
        ADD_FAILURE() << "the meeting was not read";
        return {};
    }

    QString storedTitle()
    {
        const std::optional<SystemEvent> stored = awaitTask(control->occurrence(QStringLiteral("home/m"), now));
        return stored ? stored->title : QString();
    }

    // Types a new title into the editor and waits until the event's file carries it.
    bool typeTitle(EventEditorView* editor, const QString& text)
    {
        QPlainTextEdit* title = editor->titleField()->input();
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, text);
        QTest::keyClick(title, Qt::Key_Return);
        return TestSupport::waitUntil([&] { return storedTitle() == text; }, 5000);
    }

    // Light and dark pictures of the page, each built in its scheme as the app builds a page.
    void screenshots(const QString& name, const std::function<void()>& prepare,
                     const std::function<bool(TodayView*)>& ready)
    {
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true}) {
            if (dark) {
                VelCoreResources::setAppearance(Appearance::dark);
                QApplication::setPalette(ComponentTest::schemePalette());
            }
            {
                QWidget window;
                TodayView* view = open(window);
                if (prepare)
                    prepare();
                EXPECT_TRUE(TestSupport::waitUntil([&] { return ready(view); }));
                for (int turn = 0; turn < 3; ++turn)
                    QApplication::processEvents();
                TestSupport::saveScreenshot(&window, dark ? name + QStringLiteral("-dark") : name);
                SharedKey::selectedEvents().set(QStringList{});
                QApplication::processEvents();
            }
            if (dark) {
                VelCoreResources::setAppearance(std::nullopt);
                QApplication::setPalette(light);
            }
            QApplication::processEvents();
        }
    }

    QString root, home;
    std::shared_ptr<VdirCalendarStore> calendarStore;
    std::shared_ptr<CalendarControl> control;
};

TEST_F(TodayHostedViewsTest, AnEventSelectedAloneOpensItsEditorWhichWritesToTheCalendarAndGoesOnClose)
{
    QWidget window;
    TodayView* view = open(window);
    EXPECT_FALSE(view->eventEditor());
    const int contentWidth = view->contentColumn()->width();

    SharedKey::selectedEvents().set(QStringList{meetingEntry()});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->eventEditor() && view->eventEditor()->isVisible(); }));
    EventEditorView* editor = view->eventEditor();
    EXPECT_EQ(editor->titleField()->text(), "Meeting");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->contentColumn()->width() == contentWidth - TodayView::kEditorWidth; }))
        << "the cards keep clear of the panel";
    EXPECT_EQ(editor->geometry().right(), view->width() - 1) << "the panel stands at the trailing edge";
    EXPECT_GE(editor->width(), TodayView::kEditorWidth);

    // An edit is written to the event's file.
    ASSERT_TRUE(typeTitle(editor, QStringLiteral("Planning")));

    // A click on the panel's empty space is no click on the page.
    QWidget* details = editor->detailsColumn();
    QTest::mouseClick(details, Qt::LeftButton, {}, QPoint(details->width() / 2, details->height() - 4));
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(view->eventEditor(), editor);
    EXPECT_FALSE(SharedKey::selectedEvents().value().isEmpty());

    // A click on the page beside the panel closes it.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->eventEditor() == nullptr; }));
    EXPECT_TRUE(SharedKey::selectedEvents().value().isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->editorColumn()->isVisible(); }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return EventCalendarWrites::queue().waiting(meetingEntry()) == 0; }, 5000));

    const QString meeting = meetingEntry();
    screenshots(QStringLiteral("TodayEventEditor"), [meeting] { SharedKey::selectedEvents().set(QStringList{meeting}); },
                [](TodayView* v) { return v->eventEditor() && v->eventEditor()->isVisible(); });
}

// The open editor follows its event when the timeline resizes it, and a later
// edit in the editor writes no stale times back.
TEST_F(TodayHostedViewsTest, TheOpenEventEditorShowsTheTimesOfAResizeInTheTimelineAndKeepsThem)
{
    QWidget window;
    TodayView* view = open(window);
    const QString meeting = meetingEntry();
    SharedKey::selectedEvents().set(QStringList{meeting});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->eventEditor() && view->eventEditor()->isVisible(); }));
    EventEditorView* editor = view->eventEditor();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->timeSelector()->endTimeText() == "11:00"; }));

    DayGridSurface* grid = view->timeline()->grid();
    QRectF block;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (const auto& item : grid->column(0).blocks->items())
            if (item.id == meeting)
                block = item.rect.translated(grid->columnRect(0).left(), 0);
        return !block.isEmpty();
    }));
    const QPoint bottom(int(block.center().x()), int(block.bottom()) - 1);
    const int half = int(grid->hourHeight() / 2) + 1;
    view->timeline()->scrollArea()->ensureVisible(bottom.x(), bottom.y() + half, 10, 80);
    QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, bottom);
    for (int dy : {5, 12, 20, half})
        QTest::mouseMove(grid, bottom + QPoint(0, dy));
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, bottom + QPoint(0, half));
    const Date later = at(0, 11, 30);
    auto storedEnd = [&] {
        const std::optional<SystemEvent> stored = awaitTask(control->occurrence(QStringLiteral("home/m"), now));
        return stored ? stored->endDate : Date();
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedEnd() == later; }, 5000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->timeSelector()->endTimeText() == "11:30"; }))
        << editor->timeSelector()->endTimeText().toStdString();
    EXPECT_EQ(editor->timeSelector()->startTimeText(), "10:00");
    EXPECT_TRUE(editor->timeSelector()->isStartTimeValid());
    EXPECT_TRUE(editor->timeSelector()->isEndTimeValid());
    EXPECT_EQ(view->eventEditor(), editor) << "the same panel stays open";

    // A title typed afterwards is written with the new times, not the old ones.
    ASSERT_TRUE(typeTitle(editor, QStringLiteral("Planning")));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return EventCalendarWrites::queue().waiting(meeting) == 0; }, 5000));
    EXPECT_EQ(storedEnd(), later);
    EXPECT_EQ(editor->timeSelector()->endTimeText(), "11:30");

    // Moved past its old end (as a drop on the timeline saves it): both fields follow and stay valid.
    std::optional<SystemEvent> moved = awaitTask(control->occurrence(QStringLiteral("home/m"), now));
    ASSERT_TRUE(moved);
    moved->startDate = at(0, 12, 0);
    moved->endDate = at(0, 13, 30);
    ASSERT_TRUE(awaitTask(control->saveEvent(*moved, SystemEventSpan::thisEvent)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor->timeSelector()->startTimeText() == "12:00"; }));
    EXPECT_EQ(editor->timeSelector()->endTimeText(), "13:30");
    EXPECT_TRUE(editor->timeSelector()->isStartTimeValid());
    EXPECT_TRUE(editor->timeSelector()->isEndTimeValid());
    EXPECT_EQ(view->store()->eventEditorState->event.title, "Planning");
}

TEST_F(TodayHostedViewsTest, TheTaskEditorTakesThePlaceOfAnOpenEventEditor)
{
    TaskDo water = placed("water", "inbox", 0, "inbox");
    water.title = "Water the tomatoes";
    water.startDate = now;
    store({water});
    QWidget window;
    TodayView* view = open(window);
    SharedKey::selectedEvents().set(QStringList{meetingEntry()});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->eventEditor() != nullptr; }));
    SharedKey::selectedTasks().set(QStringList{"water"});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() != nullptr && view->eventEditor() == nullptr; }))
        << "with both open only the task editor shows";
    EditTaskView* taskEditor = view->taskEditor();
    QTest::mouseClick(taskEditor, Qt::LeftButton, {}, QPoint(taskEditor->width() / 2, taskEditor->height() - 4));
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(view->taskEditor(), taskEditor) << "a click on the panel's empty space keeps it";
    EXPECT_EQ(SharedKey::selectedTasks().value(), QStringList{"water"});
    SharedKey::selectedTasks().set(QStringList{});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->taskEditor() == nullptr && view->eventEditor() != nullptr; }))
        << "the event editor is back while its event stays selected";
}

TEST_F(TodayHostedViewsTest, TheTimelineIsThePlannersDayColumnForTodayOnTheTodayState)
{
    QWidget window;
    TodayView* view = open(window);
    PlannerDayView* timeline = view->timeline();
    ASSERT_TRUE(timeline);
    EXPECT_TRUE(view->timelineSlot()->isAncestorOf(timeline));
    EXPECT_TRUE(timeline->isVisible());
    EXPECT_TRUE(timeline->titleText().isEmpty()) << "the card's title stands in for the date title";
    ASSERT_EQ(timeline->grid()->columnCount(), 1);
    const QDate today = now.toQDateTime(zone).date();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return timeline->store()->plannerDayEventsState.day.toQDateTime(zone).date() == today; }));
    EXPECT_EQ(timeline->grid()->column(0).day.toQDateTime(zone).date(), today);

    // A click on the grid's background reaches the day column held in the Today state.
    DayGridSurface* grid = timeline->grid();
    timeline->scrollArea()->ensureVisible(0, 0);
    const QRectF column = grid->columnRect(0);
    const QPoint point(int(column.center().x()), int(grid->hourHeight() * 3 + 10));
    QTest::mouseClick(grid, Qt::LeftButton, {}, point);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->store()->plannerDayState.plannerDayEventsState.isSelected; }));

    screenshots(QStringLiteral("TodayTimeline"), {}, [&](TodayView* v) {
        return v->timeline()->store()->plannerDayEventsState.day.toQDateTime(zone).date() == today;
    });
}

// The timeline lays its items out again for changes of tasks with a time of day (edited, timed,
// untimed) and keeps them through edits of the others.
TEST_F(TodayHostedViewsTest, TheTimelineFollowsTheTasksWithATimeOfDay)
{
    TaskDo write = placed("write", "inbox", 0, "inbox");
    write.title = "Write";
    write.startDate = at(0, 14, 0);
    write.startDateIncludesTime = true;
    write.endDate = at(0, 15, 0);
    write.endDateIncludesTime = true;
    TaskDo water = placed("water", "inbox", 1, "inbox");
    water.title = "Water";
    water.startDate = at(0, 12, 0);
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>{water});
    QWidget window;
    TodayView* view = open(window);
    DayGridSurface* grid = view->timeline()->grid();
    auto titles = [&] {
        QStringList out;
        for (const auto& item : grid->column(0).blocks->items())
            out.append(item.title);
        out.sort();
        return out;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return titles() == QStringList{"Meeting"}; })) << titles().join(", ").toStdString();
    auto change = [](const QString& id, const std::function<void(TaskDo&)>& edit) {
        SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) { tasks.update(id, edit); });
        QApplication::processEvents();
    };
    struct Step {
        const char* name;
        std::function<void()> apply;
        QStringList shown;
    };
    const QList<Step> steps = {
        {"a timed task added", [&] { SharedKey::allTasks().withLock([&](auto& tasks) { tasks.set(write); }); },
         {"Meeting", "Write"}},
        {"its title edited", [&] { change("write", [](TaskDo& t) { t.title = "Write up"; }); }, {"Meeting", "Write up"}},
        {"a task without a time edited", [&] { change("water", [](TaskDo& t) { t.title = "Water more"; }); },
         {"Meeting", "Write up"}},
        {"the timed task loses its time", [&] { change("write", [](TaskDo& t) { t.startDateIncludesTime = false; }); },
         {"Meeting"}},
        {"the other one gets a time", [&] {
             change("water", [&](TaskDo& t) {
                 t.startDateIncludesTime = true;
                 t.endDate = at(0, 12, 30);
             });
         }, {"Meeting", "Water more"}},
        {"the first one gets its time back", [&] { change("write", [](TaskDo& t) { t.startDateIncludesTime = true; }); },
         {"Meeting", "Water more", "Write up"}},
    };
    for (const Step& step : steps) {
        step.apply();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return titles() == step.shown; }))
            << step.name << ": " << titles().join(", ").toStdString();
    }
}

TEST_F(TodayHostedViewsTest, TheGreetingComesFromTheAssistantsTablesForTheHourAndDate)
{
    struct Case {
        int month, day, hour;
        QString expected;
    };
    const Case cases[] = {
        {10, 31, 15, "Trick or Treat, Ada!"},
        {12, 25, 9, "Merry Christmas, Ada"},
    };
    for (const Case& c : cases) {
        const Date at = Date::fromQDateTime(QDateTime(QDate(2026, c.month, c.day), QTime(c.hour, 0), zone));
        auto* view = arch::withDependencies([at](arch::DependencyValues& d) { d.set<arch::DateProvider>([at] { return at; }); },
                                            [&] { return new TodayView(hostedStore()); });
        EXPECT_EQ(view->greetingLabel()->text(), c.expected);
        delete view;
    }
}

} // namespace
