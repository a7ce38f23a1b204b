#pragma once

#include "Arch/Dependencies.h"
#include "Arch/Shared.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The app icon the user picks on the Appearance page, from our own icon set.
enum class AppIcon { standard, cat, dog };

namespace AppIcons {

QList<AppIcon> all();
// The text kept in the user defaults under "appIcon": "default", "cat", "dog".
QString storedName(AppIcon icon);
// Any other text is the standard icon.
AppIcon fromStoredName(const QString& name);
// The image of the asset catalog that draws it.
QString assetName(AppIcon icon);
// Its name in the hicolor icon theme, as the installed desktop entry names it.
QString themeName(AppIcon icon);
QIcon icon(AppIcon icon);

// The user default "appIcon" ("default" when none is stored).
arch::Shared<QString> setting();
AppIcon current();

// Points the desktop entry of the user's applications folder at the icon:
// the entry there is edited, or, when there is none, made from the first
// installed one in `dataDirs`; nothing is written when neither exists (a
// program started from its build), nor when the entry already names it. Only
// the Icon key of the main group changes.
bool setDesktopEntryIcon(const QString& iconName, const QString& dataHome, const QStringList& dataDirs);

} // namespace AppIcons

// Shows the chosen icon: the window icon of every window and the icon of the
// desktop entry.
class AppIconManager {
public:
    virtual ~AppIconManager() = default;
    virtual void apply(AppIcon icon) = 0;

    // The live one: the window icon at once, the desktop entry on a worker.
    static std::shared_ptr<AppIconManager> live();
};

struct AppIconManagerProvider {
    using Value = std::shared_ptr<AppIconManager>;
    static Value liveValue() { return AppIconManager::live(); }
    static Value testValue();
};
