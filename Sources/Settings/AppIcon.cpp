/*
 * Turns an icon choice into its stored, asset and theme names and shows it in the running app and
 * on the desktop. LiveAppIconManager::apply sets the window icon in the calling thread, then hands
 * the file work to a pool thread. There setDesktopEntryIcon picks an entry, lets withIcon rewrite
 * its text and saves the result in the user's folder if the bytes differ. Choices are kept as
 * text, so current() goes through setting() and fromStoredName().
 */
#include "Settings/AppIcon.h"

#include "Platform/Log/Log.h"
#include "Style/Assets/Assets.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

VELBIN_LOG_CATEGORY(lcAppIcon, "AppIcon")

namespace {

const QString desktopFile = QStringLiteral("com.velbin.Velbin.desktop");

// Replaces (or adds) the Icon key of the [Desktop Entry] group; other groups
// (actions) keep their own keys.
QByteArray withIcon(const QByteArray& entry, const QString& iconName)
{
    const QByteArray iconLine = "Icon=" + iconName.toUtf8();
    QList<QByteArray> lines = entry.split('\n');
    // Text ending in a newline splits with an empty last element. It is dropped here and the
    // newline is put back at the return, so an entry that already has this Icon line comes out
    // byte for byte the same, which setDesktopEntryIcon relies on.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool inMain = false;
    qsizetype mainEnd = -1;
    bool replaced = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = lines[i].trimmed();
        if (trimmed.startsWith('[')) {
            // Tested before inMain changes: the first header after the main group marks its end,
            // and mainEnd stays -1 when that group runs to the end of the text.
            if (inMain && mainEnd < 0)
                mainEnd = i;
            inMain = trimmed == "[Desktop Entry]";
            continue;
        }
        // Translated keys such as Icon[de]= do not match and stay as they are.
        if (inMain && (trimmed.startsWith("Icon=") || trimmed.startsWith("Icon ="))) {
            lines[i] = iconLine;
            replaced = true;
        }
    }
    if (!replaced) {
        if (mainEnd < 0)
            mainEnd = lines.size();
        // After the group's last key, before the blank lines that end it.
        while (mainEnd > 0 && lines[mainEnd - 1].trimmed().isEmpty())
            --mainEnd;
        // For the lines [Desktop Entry], Name=App, an empty line and [Desktop Action New], mainEnd
        // starts at 3, steps back to 2, and the key lands right after Name.
        lines.insert(mainEnd, iconLine);
    }
    return lines.join('\n') + '\n';
}

class LiveAppIconManager final : public AppIconManager {
public:
    void apply(AppIcon icon) override
    {
        QGuiApplication::setWindowIcon(AppIcons::icon(icon));
        const QString name = AppIcons::themeName(icon);
        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        // The user's own folder is among the standard locations too; setDesktopEntryIcon checks it
        // separately, as the target.
        dataDirs.removeAll(dataHome);
        QThreadPool::globalInstance()->start([name, dataHome, dataDirs] {
            AppIcons::setDesktopEntryIcon(name, dataHome, dataDirs);
        });
    }
};

class UnimplementedAppIconManager final : public AppIconManager {
public:
    void apply(AppIcon) override { arch::unimplemented(QStringLiteral("appIconManager.apply")); }
};

} // namespace

namespace AppIcons {

QList<AppIcon> all()
{
    return {AppIcon::standard, AppIcon::cat, AppIcon::dog};
}

// These texts are persisted: after a change to one, a stored older text no longer matches in
// fromStoredName and reads as the standard icon.
QString storedName(AppIcon icon)
{
    switch (icon) {
    case AppIcon::standard: return QStringLiteral("default");
    case AppIcon::cat: return QStringLiteral("cat");
    case AppIcon::dog: return QStringLiteral("dog");
    }
    return QStringLiteral("default");
}

AppIcon fromStoredName(const QString& name)
{
    for (AppIcon icon : all())
        if (storedName(icon) == name)
            return icon;
    return AppIcon::standard;
}

QString assetName(AppIcon icon)
{
    switch (icon) {
    case AppIcon::standard: return QStringLiteral("app-icon-image");
    case AppIcon::cat: return QStringLiteral("cat-app-icon-image");
    case AppIcon::dog: return QStringLiteral("dog-app-icon-image");
    }
    return QStringLiteral("app-icon-image");
}

QString themeName(AppIcon icon)
{
    switch (icon) {
    case AppIcon::standard: return QStringLiteral("com.velbin.Velbin");
    case AppIcon::cat: return QStringLiteral("com.velbin.Velbin.Cat");
    case AppIcon::dog: return QStringLiteral("com.velbin.Velbin.Dog");
    }
    return QStringLiteral("com.velbin.Velbin");
}

QIcon icon(AppIcon icon)
{
    QIcon result;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        result.addPixmap(Assets::pixmap(assetName(icon), QSize(size, size)));
    return result;
}

arch::Shared<QString> setting()
{
    return {arch::AppStorageKey<QString>(QStringLiteral("appIcon")), QStringLiteral("default")};
}

AppIcon current()
{
    return fromStoredName(setting().value());
}

bool setDesktopEntryIcon(const QString& iconName, const QString& dataHome, const QStringList& dataDirs)
{
    const QString target = dataHome + QStringLiteral("/applications/") + desktopFile;
    // The user's copy wins over an installed entry, so edits already made to it are kept.
    QString source = QFile::exists(target) ? target : QString();
    for (qsizetype i = 0; source.isEmpty() && i < dataDirs.size(); ++i) {
        const QString installed = dataDirs[i] + QStringLiteral("/applications/") + desktopFile;
        if (QFile::exists(installed))
            source = installed;
    }
    if (source.isEmpty())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcAppIcon) << "The desktop entry could not be read:" << in.errorString();
        return false;
    }
    const QByteArray original = in.readAll();
    in.close();
    const QByteArray entry = withIcon(original, iconName);
    // Nothing to change: no override of the installed entry is made.
    if (entry == original)
        return true;
    QDir().mkpath(dataHome + QStringLiteral("/applications"));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves the old entry whole.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(entry) != entry.size() || !out.commit()) {
        qCWarning(lcAppIcon) << "The desktop entry could not be written:" << out.errorString();
        return false;
    }
    return true;
}

} // namespace AppIcons

std::shared_ptr<AppIconManager> AppIconManager::live()
{
    static const auto manager = std::make_shared<LiveAppIconManager>();
    return manager;
}

AppIconManagerProvider::Value AppIconManagerProvider::testValue()
{
    return std::make_shared<UnimplementedAppIconManager>();
}
