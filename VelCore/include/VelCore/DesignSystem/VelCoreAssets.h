#pragma once

#include "VelCore/DesignSystem/Color.h"

#include <QHash>
#include <QString>

#include <optional>

enum class Appearance { light, dark };

// The library's own resources: the named colours of its asset catalogue,
// compiled into libVelCore under ":/VelCore".
class VelCoreBundle {
public:
    QString resourcePath() const { return QStringLiteral(":/VelCore"); }
    // The colour of that name in the given appearance; none when the catalogue lacks it.
    std::optional<Color> color(const QString& name, Appearance appearance) const;
    bool contains(const QString& name) const { return m_light.contains(name); }

private:
    friend class VelCoreResources;
    VelCoreBundle();

    QHash<QString, Color> m_light;
    QHash<QString, Color> m_dark;
};

class VelCoreResources {
public:
    // Loaded once, on first use, and shared for the life of the process.
    static const VelCoreBundle& bundle();

    // The appearance named colours follow: the one set here, else the
    // application palette's (dark when its window colour is dark).
    static Appearance currentAppearance();
    static void setAppearance(std::optional<Appearance> appearance);
};

// One named colour of the catalogue.
class VelCoreColors {
public:
    explicit VelCoreColors(QString name) : m_name(std::move(name)) {}
    VelCoreColors(const VelCoreColors&) = delete;
    VelCoreColors& operator=(const VelCoreColors&) = delete;

    const QString& name() const { return m_name; }
    // Looked up again on every access; a name the catalogue lacks stops the program.
    Color color() const;
    Color color(Appearance appearance) const;
    // The same lookup without the stop: a missing colour is left transparent.
    Color namedColor() const { return Color::asset(*this); }

private:
    QString m_name;
};

// The shared objects of the catalogue's colours, each made once.
namespace VelCoreAsset {
const VelCoreColors& accentColor();
const VelCoreColors& background();
const VelCoreColors& border();
const VelCoreColors& darkGray();
const VelCoreColors& gray();
const VelCoreColors& lightGray();
const VelCoreColors& neutral();
const VelCoreColors& secondaryBackground();
const VelCoreColors& sidebarBackground();
} // namespace VelCoreAsset
