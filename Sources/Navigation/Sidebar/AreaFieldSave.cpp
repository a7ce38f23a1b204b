/*
 * Saves one field of an area as a queued read, change and write, and reports failures in the log
 * and a banner. Saves of one area share a queue line, so each reads what the one before it wrote.
 */
#include "Navigation/Sidebar/AreaFieldSave.h"

#include "Components/Warning/WarningHelper.h"
#include "Tasks/Editor/TaskSaveQueue.h"

void reportAreaFailure(const QLoggingCategory& category, const char* logText, const char* bannerTitle,
                       const std::exception& error, const std::shared_ptr<arch::Clock>& clock)
{
    qCCritical(category, logText, error.what());
    showWarning(LocalizedText(bannerTitle), std::nullopt, WarningType::error, clock);
}

QCoro::Task<> saveAreaField(DataManager data, std::shared_ptr<arch::Clock> clock, QString id,
                            std::function<void(Area&)> change, const char* logText,
                            const QLoggingCategory& category)
{
    TaskSaveQueue& queue = TaskSaveQueue::shared();
    const QString line = QStringLiteral("area:") + id;
    // The place in line is taken before waiting, so saves run in the order they were called.
    TaskSaveQueue::Turn turn = queue.turn(line);
    co_await turn;
    try {
        std::optional<Area> stored = co_await data.database->fetchArea(id);
        if (stored) {
            // Copied before change runs, so updateArea receives the area both before and after the
            // edit.
            const Area base = *stored;
            change(*stored);
            const AreaDatabase areaDB = data.areaDB;
            co_await areaDB.updateArea(*stored, base);
        }
    } catch (const std::exception& error) {
        reportAreaFailure(category, logText, "Error updating area", error, clock);
    }
    // Reached after a caught failure and for a missing area too; otherwise later saves on this
    // line would keep waiting.
    queue.done(line);
}
