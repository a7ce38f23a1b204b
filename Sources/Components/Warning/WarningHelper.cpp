#include "Components/Warning/WarningHelper.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

QString rawValue(WarningType type)
{
    switch (type) {
    case WarningType::warning: return QStringLiteral("warning");
    case WarningType::error: return QStringLiteral("error");
    case WarningType::info: break;
    }
    return QStringLiteral("info");
}

std::optional<WarningType> warningTypeFromRaw(const QString& raw)
{
    for (WarningType t : {WarningType::info, WarningType::warning, WarningType::error})
        if (rawValue(t) == raw)
            return t;
    return std::nullopt;
}

arch::Shared<std::optional<Warning>> sharedWarning()
{
    return arch::Shared<std::optional<Warning>>(arch::InMemoryKey<std::optional<Warning>>(QStringLiteral("warning")),
                                                std::nullopt);
}

namespace {

// Counts the warnings shown; a timer clears only the warning it was started for.
std::atomic<quint64> g_generation{0};
// Generation of the warning currently in the key (guarded by the key's lock).
quint64 g_shownGeneration = 0;

QCoro::Task<> clearLater(std::shared_ptr<arch::Clock> clock, quint64 generation)
{
    co_await clock->sleep(kWarningLifetime);
    sharedWarning().withLock([generation](std::optional<Warning>& value) {
        if (g_shownGeneration == generation)
            value.reset();
    });
}

void scheduleClear(quint64 generation)
{
    auto clock = arch::dependency<arch::MainQueueProvider>();
    clearLater(std::move(clock), generation);
}

} // namespace

void showWarning(const QString& title, const std::optional<QString>& description, WarningType type)
{
    const quint64 generation = ++g_generation;
    sharedWarning().withLock([&](std::optional<Warning>& value) {
        value = Warning{description, title, type};
        g_shownGeneration = generation;
    });
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        scheduleClear(generation);
    else
        QMetaObject::invokeMethod(app, [generation] { scheduleClear(generation); }, Qt::QueuedConnection);
}
