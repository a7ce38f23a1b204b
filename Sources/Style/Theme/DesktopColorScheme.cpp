/*
 * Reads the desktop's colour scheme over D-Bus and turns it into the application palette. follow()
 * subscribes to changes and sends one asynchronous read; both answers end in apply(), which drops
 * repeats, sets the palette and then emits the signal. The palettes are derived from the one saved
 * at construction, so the object has to be made before anything else replaces that palette.
 */
#include "Style/Theme/DesktopColorScheme.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStyle>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The value inside however many variants the portal wrapped it in (Read adds one).
QVariant unwrapped(QVariant value)
{
    // Four layers at most, so that a malformed value cannot keep the loop going; a plain value
    // leaves it at once.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument argument = value.value<QDBusArgument>();
            QDBusVariant inner;
            argument >> inner;
            value = inner.variant();
        } else
            break;
    }
    return value;
}
} // namespace

// The palette is saved here because apply() later overwrites the application's, and `none` must be
// able to bring it back.
DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_platform(QApplication::palette())
{
}

void DesktopColorScheme::follow()
{
    if (!m_bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the read is under way is not
    // missed.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    // The call does not block; after 5000 ms without an answer it finishes as an error.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // Set before the error check, so a failed read counts as finished too.
        m_readFinished = true;
        const QDBusPendingReply<QVariant> reply = *call;
        if (reply.isError()) // no portal, or one without the setting: the platform's palette stays
            return;
        apply(reply.argumentAt(0));
    });
}

void DesktopColorScheme::settingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // The signal reports other settings as well: group, key and value are its three arguments, and
    // the rest is ignored.
    if (arguments.size() == 3 && arguments.at(0).toString() == kGroup && arguments.at(1).toString() == kKey)
        apply(arguments.at(2));
}

void DesktopColorScheme::apply(const QVariant& value)
{
    bool ok = false;
    const uint raw = unwrapped(value).toUInt(&ok);
    // A value that is no number, or is above 2, counts as no preference: 3 gives `none`.
    const Preference preference = ok && raw <= 2 ? Preference(raw) : Preference::none;
    // The optional is empty at first, so even a first answer of `none` gets past this test and is
    // announced.
    if (m_preference == preference)
        return;
    m_preference = preference;
    // The palette goes first, so a receiver of the signal already reads the new colours.
    QApplication::setPalette(palette(preference));
    emit preferenceChanged(preference);
}

QPalette DesktopColorScheme::palette(Preference preference) const
{
    switch (preference) {
    case Preference::none: return m_platform;
    case Preference::light: {
        // The platform's own when it is light already, so its accents stay.
        if (m_platform.color(QPalette::Window).lightness() >= 128)
            return m_platform;
        return QApplication::style()->standardPalette();
    }
    case Preference::dark: break;
    }
    // A platform that is dark already keeps its own palette, as in the light case.
    if (m_platform.color(QPalette::Window).lightness() < 128)
        return m_platform;
    // Roles not set below, such as the highlight, keep the style's standard colours.
    QPalette dark = QApplication::style()->standardPalette();
    const QColor window(0x1E, 0x1E, 0x1E), base(0x2A, 0x2A, 0x2A), button(0x33, 0x33, 0x33);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Button, button);
        dark.setColor(group, QPalette::ToolTipBase, base);
        // Disabled text is white at alpha 110 of 255, the same as placeholder text.
        const QColor text = disabled ? QColor(255, 255, 255, 110) : QColor(Qt::white);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
                                         QPalette::BrightText})
            dark.setColor(group, role, text);
        dark.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 110));
        dark.setColor(group, QPalette::Light, QColor(0x45, 0x45, 0x45));
        dark.setColor(group, QPalette::Midlight, QColor(0x3A, 0x3A, 0x3A));
        dark.setColor(group, QPalette::Mid, QColor(0x2F, 0x2F, 0x2F));
        dark.setColor(group, QPalette::Dark, QColor(0x18, 0x18, 0x18));
        dark.setColor(group, QPalette::Shadow, Qt::black);
        dark.setColor(group, QPalette::Link, QColor(0x4D, 0x9F, 0xFF));
    }
    return dark;
}
