/*
 * Logs the exception that ended an effect, rethrowing it because an exception_ptr reveals its
 * contents only when caught.
 */
#include "Arch/Effect.h"

#include "Arch/Log.h"

namespace arch::detail {

void logEffectError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qCWarning(lcArch) << "An effect failed:" << e.what();
    } catch (...) {
        qCWarning(lcArch) << "An effect failed with an unknown error";
    }
}

} // namespace arch::detail
