#pragma once

#include "Models/TextEnum.h"

#include <QVariant>

#include <functional>
#include <optional>

// The names of the single settings kept through UserDefaultsManager.
enum class UserDefaultsKeys { fontDesign, plannerLayout, sideBarSize, fontSizeFactor };

template <>
struct EnumTexts<UserDefaultsKeys> {
    static constexpr std::pair<UserDefaultsKeys, const char*> cases[] = {
        {UserDefaultsKeys::fontDesign, "fontDesign"},
        {UserDefaultsKeys::plannerLayout, "plannerLayout"},
        {UserDefaultsKeys::sideBarSize, "sideBarSize"},
        {UserDefaultsKeys::fontSizeFactor, "fontSizeFactor"},
    };
};

inline size_t qHash(UserDefaultsKeys key, size_t seed = 0) noexcept { return qHash(rawValue(key), seed); }

// Reads, writes and removes single settings by name. A value keeps its type
// (a float reads back as a float). Also its own dependency provider.
struct UserDefaultsManager {
    // No value removes the entry.
    std::function<void(UserDefaultsKeys, std::optional<QVariant>)> saveValue;
    std::function<std::optional<QVariant>(UserDefaultsKeys)> retrieveValue;
    std::function<void(UserDefaultsKeys)> removeValue;

    using Value = UserDefaultsManager;
    // Over the app's settings file.
    static UserDefaultsManager liveValue();
    static UserDefaultsManager previewValue() { return liveValue(); }
    // Stores nothing and finds nothing.
    static UserDefaultsManager testValue();
};
