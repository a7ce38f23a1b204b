/*
 * Connects the planner tests to a real local database and calendar folder, and takes the pictures.
 * The fixture's members start asynchronous work and wait for it, so a test can read the result on
 * its next line. Stores built with the returned dependencies share the fixture's manager, calendar
 * control and background tasks.
 */
#include "PlannerTestSupport.h"

#include "Style/Theme/Theme.h"
#include "Support/ReadableText.h"

#include <VelCore/DesignSystem/VelCoreAssets.h>

#include <QApplication>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

namespace PlannerTest {

std::shared_ptr<CalendarControl> calendarControl(const QString& root)
{
    // The coroutine ignores its argument and answers true at once.
    auto store = std::make_shared<VdirCalendarStore>(root, newYork());
    return std::make_shared<CalendarControl>(store, newYork(), [](QString) -> QCoro::Task<bool> { co_return true; });
}

std::function<void(arch::DependencyValues&)> PlannerFixture::dependencies(int firstWeekday, Date now)
{
    // Copies for the lambda to hold, so it does not depend on the fixture's `this`.
    DataManager m = manager;
    auto c = control;
    auto b = background;
    return [m, c, b, firstWeekday, now](arch::DependencyValues& d) {
        d.set<SwiftDataProvider>(m);
        d.set<CalendarControlProvider>(c);
        d.set<arch::BackgroundTasksProvider>(b);
        d.set<arch::CalendarProvider>(calendar(firstWeekday));
        d.set<arch::DateProvider>([now] { return now; });
    };
}

void PlannerFixture::storeTasks(const QList<TaskDo>& tasks)
{
    for (const TaskDo& task : tasks)
        StoreTest::wait(manager.database->insertTask(task));
    // Reads the list back from the database, so tasks of earlier calls stay in it.
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>(StoreTest::wait(manager.database->fetchAllTasks())));
}

std::optional<TaskDo> PlannerFixture::storedTask(const QString& id)
{
    return StoreTest::wait(manager.database->fetchTask(id));
}

void PlannerFixture::loadDay(Date day)
{
    StoreTest::wait(control->refreshEvents({day}));
}

std::optional<SystemEvent> PlannerFixture::storedEvent(const QString& identifier)
{
    return StoreTest::wait(control->systemEvent(identifier));
}

void screenshots(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELBIN_SCREENSHOT_DIR");
    // Without a folder nothing is saved, but the text is still checked.
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    auto save = [&](const QString& suffix) {
        QApplication::processEvents();
        QPixmap pm(widget->size());
        // DrawChildren leaves out the widget's own background, so it is painted here first.
        pm.fill(Theme::customBackground());
        widget->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
        TestSupport::expectReadableText(widget, pm.toImage(), name + suffix);
        if (!dir.isEmpty())
            pm.save(dir + u'/' + name + suffix + QStringLiteral(".png"));
    };
    save(QString());
    VelCoreResources::setAppearance(Appearance::dark);
    widget->setPalette(darkPalette());
    save(QStringLiteral("-dark"));
    // The appearance is global: left dark, it would carry over into later tests.
    VelCoreResources::setAppearance(std::nullopt);
    widget->setPalette(QPalette());
    QApplication::processEvents();
}

} // namespace PlannerTest
