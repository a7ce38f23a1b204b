/*
 * Keeps one mutex-guarded list of reset hooks and runs them in the order they were added.
 */
#include "Arch/Testing.h"

#include <mutex>
#include <vector>

namespace arch::testing {
namespace {
std::mutex g_mutex;
std::vector<ResetHook>& hooks()
{
    static std::vector<ResetHook> list;
    return list;
}
} // namespace

void addResetHook(ResetHook hook)
{
    std::lock_guard lock(g_mutex);
    hooks().push_back(hook);
}

void resetForTest()
{
    // The copy lets hooks run unlocked, so one may call addResetHook without deadlock.
    std::vector<ResetHook> copy;
    {
        std::lock_guard lock(g_mutex);
        copy = hooks();
    }
    for (auto hook : copy)
        hook();
}

} // namespace arch::testing
