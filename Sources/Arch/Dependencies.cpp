/*
 * Keeps the dependency values in effect as a thread-local pointer that scopes set and restore like
 * a stack, and caches one test value per provider type until the reset hook clears them. The
 * pointer does not own anything, so the values given to a scope must outlive it. The mode is one
 * atomic for the whole process, and the test cache is guarded by a mutex.
 */
#include "Arch/Dependencies.h"

#include "Arch/Testing.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>

namespace arch {
namespace {

std::atomic<DependencyMode> g_mode{DependencyMode::live};
thread_local const DependencyValues* t_current = nullptr;

std::mutex g_testMutex;
QHash<std::type_index, std::shared_ptr<std::any>>& testValues()
{
    static QHash<std::type_index, std::shared_ptr<std::any>> values;
    return values;
}

void clearTestValues()
{
    // The old values are destroyed after the lock is released, so a destructor that reads a test
    // value does not deadlock.
    QHash<std::type_index, std::shared_ptr<std::any>> old;
    {
        std::lock_guard lock(g_testMutex);
        old.swap(testValues());
    }
}

const bool g_registered = [] {
    testing::addResetHook(&clearTestValues);
    return true;
}();

} // namespace

void setDependencyMode(DependencyMode mode)
{
    (void)g_registered;
    g_mode = mode;
}

DependencyMode dependencyMode()
{
    return g_mode;
}

const DependencyValues& DependencyValues::current()
{
    static const DependencyValues empty;
    return t_current ? *t_current : empty;
}

bool DependencyValues::inScope()
{
    return t_current != nullptr;
}

DependencyScope::DependencyScope(const DependencyValues& values) : m_previous(t_current)
{
    t_current = &values;
}

DependencyScope::~DependencyScope()
{
    t_current = m_previous;
}

NoDependencyScope::NoDependencyScope() : m_previous(t_current)
{
    t_current = nullptr;
}

NoDependencyScope::~NoDependencyScope()
{
    t_current = m_previous;
}

DependencyValues derivedDependencies(const DependencyModifier& modify)
{
    // A copy, so the modifier leaves the enclosing scope's values as they were.
    DependencyValues values = DependencyValues::current();
    if (modify)
        modify(values);
    return values;
}

namespace detail {
std::shared_ptr<std::any> testValueSlot(std::type_index type, const std::function<std::any()>& make)
{
    {
        std::lock_guard lock(g_testMutex);
        if (auto it = testValues().constFind(type); it != testValues().constEnd())
            return *it;
    }
    // Made outside the lock: a test value may read other dependencies.
    auto slot = std::make_shared<std::any>(madeWithoutOverrides(make));
    // Another thread may have made the value meanwhile; the first one stored wins, so both share
    // one slot.
    std::lock_guard lock(g_testMutex);
    auto it = testValues().constFind(type);
    if (it != testValues().constEnd())
        return *it;
    testValues().insert(type, slot);
    return slot;
}
std::any madeWithoutOverrides(const std::function<std::any()>& make)
{
    // An empty scope still counts as a scope, so reads made here are not reported as unscoped,
    // unlike under NoDependencyScope.
    const DependencyValues none;
    DependencyScope scope(none);
    return make();
}

void reportUnscopedRead(const std::type_info& provider)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(provider.name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && readable ? readable : provider.name());
    // __cxa_demangle allocates with malloc; name has already copied the text.
    std::free(readable);
    reportIssue(QStringLiteral("arch::dependency<%1>() read with no dependency scope (after a co_await?): read it "
                               "in the reducer, through the effect's Send, or give it to the service when it is made")
                    .arg(name));
}

} // namespace detail

} // namespace arch
