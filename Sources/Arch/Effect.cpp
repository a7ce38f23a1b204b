#include "Arch/Effect.h"

#include "Platform/Log/Log.h"

namespace arch::detail {

void logEffectError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qCWarning(lcVelbin) << "An effect failed:" << e.what();
    } catch (...) {
        qCWarning(lcVelbin) << "An effect failed with an unknown error";
    }
}

} // namespace arch::detail
