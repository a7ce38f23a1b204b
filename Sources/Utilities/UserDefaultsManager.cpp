/*
 * Builds the function sets behind UserDefaultsManager: the live one passes calls to TypedSettings
 * under the key's text from rawValue, the test one ignores writes and finds nothing.
 */
#include "Utilities/UserDefaultsManager.h"

#include "Platform/Settings/TypedSettings.h"

UserDefaultsManager UserDefaultsManager::liveValue()
{
    // The settings are looked up at each call: the file may change (tests).
    return UserDefaultsManager{
        [](UserDefaultsKeys key, std::optional<QVariant> value) {
            // An invalid QVariant counts as no value, so saving either std::nullopt or QVariant()
            // removes the entry.
            if (value && value->isValid())
                TypedSettings::instance().setValue(rawValue(key), *value);
            else
                TypedSettings::instance().remove(rawValue(key));
        },
        [](UserDefaultsKeys key) { return TypedSettings::instance().value(rawValue(key)); },
        [](UserDefaultsKeys key) { TypedSettings::instance().remove(rawValue(key)); },
    };
}

UserDefaultsManager UserDefaultsManager::testValue()
{
    return UserDefaultsManager{
        [](UserDefaultsKeys, std::optional<QVariant>) {},
        [](UserDefaultsKeys) { return std::optional<QVariant>(); },
        [](UserDefaultsKeys) {},
    };
}
