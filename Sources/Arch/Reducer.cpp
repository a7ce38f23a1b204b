/*
 * Gives each composition a process-wide unique id, as ifLet#1 then forEach#2, from one atomic
 * counter, and logs dropped actions.
 */
#include "Arch/Reducer.h"

#include "Arch/Log.h"

#include <atomic>

namespace arch::detail {

QString nextCompositionId(const char* kind)
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("%1#%2").arg(QLatin1String(kind)).arg(++counter);
}

void logDroppedAction(const QString& where, const QString& action)
{
    qCWarning(lcArch).noquote() << "Dropped an action for an absent child in" << where << ":" << action;
}

} // namespace arch::detail
