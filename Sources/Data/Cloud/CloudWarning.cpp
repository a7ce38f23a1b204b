/*
 * Publishes warnings through two shared values. The showCloudWarning() overloads fill one that is
 * cleared after three seconds; the lasting one stays until it is replaced or a caller passes an
 * equal warning to clear it.
 */
#include "Data/Cloud/CloudWarning.h"

#include "Models/SharedKeys.h"
#include "Models/Warning.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
void show(const Warning& warning)
{
    SharedKey::warning().set(warning);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QTimer::singleShot(3000, app, [warning] {
            SharedKey::warning().withLock([&](std::optional<Warning>& value) {
                // A newer warning must survive the older one's timer: with A shown at 0 s and B at
                // 2 s, A's timer finds B at 3 s and leaves it.
                if (value == warning)
                    value.reset();
            });
        });
    }
}
} // namespace

void showCloudWarning(const LocalizedText& title)
{
    show(Warning{std::nullopt, title, WarningType::error});
}

void showCloudWarning(const LocalizedText& title, const LocalizedText& description)
{
    show(Warning{description, title, WarningType::error});
}

void showCloudWarning(const LocalizedText& title, WarningType type)
{
    show(Warning{std::nullopt, title, type});
}

void showLastingWarning(const Warning& warning)
{
    SharedKey::lastingWarning().set(warning);
}

void clearLastingWarning(const Warning& warning)
{
    SharedKey::lastingWarning().withLock([&](std::optional<Warning>& value) {
        // A caller can take back only its own warning, not a different one set since.
        if (value == warning)
            value.reset();
    });
}

Warning cloudFailingWarning()
{
    return Warning{LocalizedText("Your changes are kept on this computer and sent once the cloud answers again."),
                   LocalizedText("Error saving to the cloud"), WarningType::error};
}
