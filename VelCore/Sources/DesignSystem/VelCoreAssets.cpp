/*
 * Reads the colour catalogue from the compiled-in resources and looks colours up by name for the
 * light or dark appearance. The catalogue is loaded once, on the first call to bundle(), and is
 * only read after that. The appearance is the one forced by setAppearance() or else is judged from
 * the application's palette.
 */
#include "VelCore/DesignSystem/VelCoreAssets.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>

#include <atomic>
#include <VelCore/JsonDocument.h>

// Q_INIT_RESOURCE must be used outside any namespace, hence this global function. The call is
// needed when the resources sit in a static library, where the linker could otherwise drop them.
static void initVelCoreResources()
{
    Q_INIT_RESOURCE(VelCore);
}

namespace {

// -1 means nothing is forced; other values are an Appearance stored as a number.
std::atomic<int> appearanceOverride{-1};

} // namespace

VelCoreBundle::VelCoreBundle()
{
    initVelCoreResources();
    QFile file(resourcePath() + QStringLiteral("/Colors.json"));
    // The tables then stay empty, and lookups by name find nothing.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject catalogue = Json::parseDocument(file.readAll()).object();
    for (auto it = catalogue.constBegin(); it != catalogue.constEnd(); ++it) {
        const QJsonObject entry = it->toObject();
        const QString light = entry.value(QStringLiteral("light")).toString();
        m_light.insert(it.key(), Color::fromHex(light));
        // An entry without a dark text uses its light one in both tables.
        m_dark.insert(it.key(), Color::fromHex(entry.value(QStringLiteral("dark")).toString(light)));
    }
}

std::optional<Color> VelCoreBundle::color(const QString& name, Appearance appearance) const
{
    const auto& table = appearance == Appearance::dark ? m_dark : m_light;
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

const VelCoreBundle& VelCoreResources::bundle()
{
    static const VelCoreBundle shared;
    return shared;
}

Appearance VelCoreResources::currentAppearance()
{
    const int forced = appearanceOverride.load();
    if (forced >= 0)
        return static_cast<Appearance>(forced);
    // A palette exists only with a GUI application, so a command-line program gets light.
    // Lightness runs from 0 to 255, and a window colour below the middle counts as dark.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && QGuiApplication::palette().color(QPalette::Window).lightness() < 128)
        return Appearance::dark;
    return Appearance::light;
}

void VelCoreResources::setAppearance(std::optional<Appearance> appearance)
{
    appearanceOverride.store(appearance ? static_cast<int>(*appearance) : -1);
}

Color VelCoreColors::color() const
{
    return color(VelCoreResources::currentAppearance());
}

Color VelCoreColors::color(Appearance appearance) const
{
    const auto found = VelCoreResources::bundle().color(m_name, appearance);
    // qFatal() does not return, so the value below is read only when it exists.
    if (!found)
        qFatal("Unable to load color asset named %s.", qPrintable(m_name));
    return *found;
}

namespace VelCoreAsset {

// Each accessor builds its object on the first call and returns the same one afterwards, so the
// reference stays valid and does not depend on the order in which globals are set up.
#define VELCORE_ASSET(member, assetName)                                  \
    const VelCoreColors& member()                                         \
    {                                                                     \
        static const VelCoreColors shared{QStringLiteral(assetName)};     \
        return shared;                                                    \
    }

VELCORE_ASSET(accentColor, "AccentColor")
VELCORE_ASSET(background, "Background")
VELCORE_ASSET(border, "Border")
VELCORE_ASSET(darkGray, "DarkGray")
VELCORE_ASSET(gray, "Gray")
VELCORE_ASSET(lightGray, "LightGray")
VELCORE_ASSET(neutral, "Neutral")
VELCORE_ASSET(secondaryBackground, "SecondaryBackground")
VELCORE_ASSET(sidebarBackground, "SidebarBackground")

#undef VELCORE_ASSET

} // namespace VelCoreAsset
