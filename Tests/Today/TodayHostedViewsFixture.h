#pragma once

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

namespace TodayHostedViews {

// The Today page in a window of its own, over a vdir folder with one
// writable calendar holding a meeting today from 10:00 to 11:00.
class TodayHostedViewsTest : public TodayFixture {
protected:
    // The members that make the page's store and view are in
    // TodayHostedViewsFixture.cpp, compiled once.
    void SetUp() override;

    void TearDown() override;

    arch::Store<TodayFeature> hostedStore();

    // The page in a window, made in the scope of the store's calendar, as the detail column makes it.
    TodayView* open(QWidget& window);

    QString meetingEntry() const
    {
        for (const Event& e : SharedKey::allEvents().value())
            if (e.eventID == QStringLiteral("home/m"))
                return e.id;
        ADD_FAILURE() << "the meeting was not read";
        return {};
    }

    QString storedTitle();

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

} // namespace TodayHostedViews
