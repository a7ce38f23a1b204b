#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPalette>

#include <optional>

class QDBusMessage;

// Follows the desktop's light or dark preference, the settings portal's
// "color-scheme" of "org.freedesktop.appearance", at start and whenever it
// changes: the application gets the palette of that scheme, which every colour
// of the theme and Qt's own widgets follow. Without a portal, or with no
// preference, the palette stays the one the platform gave.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Preference : uint { none = 0, dark = 1, light = 2 };

    explicit DesktopColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Asks the portal (the answer applies when it comes) and listens for changes.
    void follow();
    // The last preference the portal gave; none before it answered.
    std::optional<Preference> preference() const { return m_preference; }
    // Whether the portal's answer to the first read (or its failure) has come.
    bool readFinished() const { return m_readFinished; }

    // The palette of a scheme; the platform's own for `none`.
    QPalette palette(Preference preference) const;

signals:
    void preferenceChanged(DesktopColorScheme::Preference preference);

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void apply(const QVariant& value);

    QDBusConnection m_bus;
    QPalette m_platform;
    std::optional<Preference> m_preference;
    bool m_readFinished = false;
};
