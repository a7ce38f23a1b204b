#include "Data/Cloud/CloudWarning.h"

#include "Models/SharedKeys.h"
#include "Models/Warning.h"

#include <QCoreApplication>
#include <QTimer>

void showCloudWarning(const LocalizedText& title)
{
    const Warning warning{std::nullopt, title, WarningType::error};
    SharedKey::warning().set(warning);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QTimer::singleShot(3000, app, [warning] {
            SharedKey::warning().withLock([&](std::optional<Warning>& value) {
                if (value == warning)
                    value.reset();
            });
        });
    }
}
