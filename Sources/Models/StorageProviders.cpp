#include "Models/StorageProviders.h"

#include "Arch/Dependencies.h"
#include "Arch/Shared.h"
#include "Platform/AppPaths.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Settings/TypedSettings.h"
#include "VelCore/DesignSystem/ColorManager.h"

#include <mutex>

void installStorageProviders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        arch::setSettingsStorage({
            .read = [](const QString& name) { return TypedSettings::instance().value(name); },
            .write = [](const QString& name, const QVariant& value) { TypedSettings::instance().setValue(name, value); },
            .observe =
                [](QObject* context, std::function<void(const QString&)> changed) {
                    QObject::connect(&TypedSettings::instance(), &TypedSettings::valueChanged, context,
                                     std::move(changed));
                },
        });
        arch::setFileStorage({
            .folder = [] { return AppPaths::applicationSupport(); },
            .write = [](const QString& path, const QByteArray& bytes) {
                // The user's calendars and events: readable by the user only.
                const auto written = AtomicFile::write(path, bytes, 0600);
                return written ? QString() : written.error;
            },
        });
        // The framework's theme colours follow the palette of the current scope. Colours
        // are read at paint time and on any thread, outside effects: no scope is required.
        ColorManagerProvider::setResolver(
            [] { return arch::resolveDependency<ColorManagerProvider>(arch::DependencyValues::current()); });
    });
}
