/*
 * Supplies the current palette from a replaceable function, or a shared default while none is set,
 * with a lock guarding that function between threads.
 */
#include "VelCore/DesignSystem/ColorManager.h"

#include <QReadWriteLock>

namespace {

QReadWriteLock& resolverLock()
{
    static QReadWriteLock lock;
    return lock;
}

std::function<ColorManager()>& resolver()
{
    static std::function<ColorManager()> current;
    return current;
}

} // namespace

const ColorManager& ColorManagerProvider::liveValue()
{
    static const ColorManager live;
    return live;
}

ColorManager ColorManagerProvider::current()
{
    std::function<ColorManager()> resolve;
    {
        // Copied under the lock but called after its release, so a resolver may itself call
        // setResolver() without deadlock.
        QReadLocker locker(&resolverLock());
        resolve = resolver();
    }
    return resolve ? resolve() : liveValue();
}

void ColorManagerProvider::setResolver(std::function<ColorManager()> newResolver)
{
    QWriteLocker locker(&resolverLock());
    resolver() = std::move(newResolver);
}
