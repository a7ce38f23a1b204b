/*
 * Stores a warning in the shared key and starts a timed coroutine that removes it again. A
 * generation number ties each timer to its own warning, and the key's lock keeps the value and its
 * number in step.
 */
#include "Components/Warning/WarningHelper.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {

// Counts the warnings shown; a timer clears only the warning it was started for.
std::atomic<quint64> g_generation{0};
// Generation of the warning currently in the key (guarded by the key's lock).
quint64 g_shownGeneration = 0;

QCoro::Task<> clearLater(std::shared_ptr<arch::Clock> clock, quint64 generation)
{
    co_await clock->sleep(kWarningLifetime);
    // If warning 1 appears at 0 s and warning 2 at 2 s, the first timer fires at 3 s, finds
    // generation 2 and leaves the key alone; the second clears it at 5 s.
    SharedKey::warning().withLock([generation](std::optional<Warning>& value) {
        if (g_shownGeneration == generation)
            value.reset();
    });
}

} // namespace

void showWarning(const LocalizedText& title, const std::optional<LocalizedText>& description, WarningType type)
{
    showWarning(title, description, type, arch::dependency<arch::MainQueueProvider>());
}

void showWarning(const LocalizedText& title, const std::optional<LocalizedText>& description, WarningType type,
                 std::shared_ptr<arch::Clock> clock)
{
    const quint64 generation = ++g_generation;
    SharedKey::warning().withLock([&](std::optional<Warning>& value) {
        value = Warning{description, title, type};
        g_shownGeneration = generation;
    });
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object no timer is started, and the warning stays.
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        clearLater(std::move(clock), generation);
    else
        QMetaObject::invokeMethod(app, [clock, generation] { clearLater(clock, generation); }, Qt::QueuedConnection);
}
