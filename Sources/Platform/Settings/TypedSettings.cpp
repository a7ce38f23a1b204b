/*
 * Stores typed settings in a QSettings object whose registered format reads and writes through
 * SettingsText. setValue keeps two entries per key, the encoded text and the name of its type
 * under "_types/", and value() uses the second to decode the first. The methods hold m_mutex while
 * they use m_settings and emit valueChanged after releasing it. instance() shares one object
 * across the process under a separate mutex and replaces it when the settings path changes.
 */
#include "Platform/Settings/TypedSettings.h"

#include "Platform/AppPaths.h"
#include "Platform/Log/Log.h"
#include "Platform/Settings/SettingsText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <mutex>

namespace {
// The type of "a/b" is kept at "_types/a/b"; keys() leaves these entries out.
const QString typesGroup = QStringLiteral("_types/");

// A settings file is small; anything far larger is not one.
constexpr qint64 maximumFileSize = 1 << 20;

std::mutex g_instanceMutex;
std::unique_ptr<TypedSettings> g_instance;

bool readSettingsFile(QIODevice& device, QSettings::SettingsMap& map)
{
    // One byte beyond the limit is enough to tell that the file is too large, without reading the
    // rest.
    const QByteArray text = device.read(maximumFileSize + 1);
    if (text.size() > maximumFileSize) {
        qCWarning(lcSettings) << "The settings file is larger than" << maximumFileSize << "bytes; not read";
        return false;
    }
    map = SettingsText::parse(text);
    return true;
}

bool writeSettingsFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    const QByteArray text = SettingsText::write(map);
    // A short write counts as a failure.
    return device.write(text) == text.size();
}

// QSettings' own INI format turns "@Variant(...)" text into any type the text
// names; this format keeps every value as its text (see SettingsText).
QSettings::Format settingsFormat()
{
    // The static registers the format once, on first use; each later call gets the same format.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("conf"), readSettingsFile,
                                                                      writeSettingsFile, Qt::CaseSensitive);
    return format;
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The settings may name the user's accounts: the folder and file are the
// user's alone. QSettings replaces the file keeping its permissions.
void makePrivate(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, ownerOnly | QFileDevice::ExeOwner);
    QFile file(path);
    // Created empty ahead of the first sync, so that the sync finds a file whose permissions it
    // can keep.
    if (!file.exists()) {
        if (file.open(QIODevice::WriteOnly, ownerOnly))
            file.close();
    } else if (file.permissions() != ownerOnly) {
        file.setPermissions(ownerOnly);
    }
}
} // namespace

TypedSettings& TypedSettings::instance()
{
    // Asked for on each call, so a changed path is noticed at the next use.
    const QString path = AppPaths::settingsFile();
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance || g_instance->path() != path) {
        // Keep the old object alive until the app ends: holders may still have
        // connections to it.
        if (g_instance)
            g_instance.release()->deleteLater();
        g_instance = std::make_unique<TypedSettings>(path);
    }
    return *g_instance;
}

TypedSettings::TypedSettings(const QString& path, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(path, settingsFormat()))
{
}

TypedSettings::~TypedSettings() = default;

QString TypedSettings::path() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

bool TypedSettings::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

QStringList TypedSettings::keys() const
{
    std::lock_guard lock(m_mutex);
    QStringList keys;
    for (const QString& key : m_settings->allKeys())
        if (!key.startsWith(typesGroup))
            keys << key;
    return keys;
}

std::optional<QVariant> TypedSettings::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    if (!m_settings->contains(key))
        return std::nullopt;
    const QVariant stored = m_settings->value(key);
    // A missing type entry is an invalid QVariant, which decode refuses; the fallback then ends as
    // an empty name.
    const QString typeName = SettingsText::decode(m_settings->value(typesGroup + key), QMetaType::fromType<QString>())
                                 .value_or(QVariant())
                                 .toString();
    if (typeName.isEmpty()) {
        // Written by hand or by another program: text, or a list of texts.
        auto text = SettingsText::decode(stored, QMetaType::fromType<QString>());
        // An unquoted comma list is refused as a QString, so it is tried as a list; text in an
        // unknown '@' form fails both.
        if (!text)
            text = SettingsText::decode(stored, QMetaType::fromType<QStringList>());
        if (!text)
            qCWarning(lcSettings) << "Setting" << key << "is neither text nor kept with a type; ignored";
        return text;
    }
    const QMetaType type = SettingsText::keptType(typeName);
    if (!type.isValid()) {
        // The name comes from the file, so only its first 64 characters go to the log.
        qCWarning(lcSettings) << "Setting" << key << "names the type" << typeName.left(64)
                              << "which the settings do not keep; ignored";
        return std::nullopt;
    }
    auto value = SettingsText::decode(stored, type);
    if (!value)
        qCWarning(lcSettings) << "Setting" << key << "is not a valid" << typeName;
    return value;
}

void TypedSettings::setValue(const QString& key, const QVariant& value)
{
    // Encoded before anything is stored, so a refused type leaves the old value in place and emits
    // no signal.
    const auto text = SettingsText::encode(value);
    if (!text) {
        qCWarning(lcSettings) << "Setting" << key << "not written: the settings do not keep values of type"
                              << value.metaType().name();
        return;
    }
    {
        // The lock ends with this block, so slots connected to valueChanged run without it and can
        // call back into this object.
        std::lock_guard lock(m_mutex);
        m_settings->setValue(key, *text);
        // Set before the sync, so that text and type go to the file together.
        m_settings->setValue(typesGroup + key, QString::fromLatin1(value.metaType().name()));
        makePrivate(m_settings->fileName());
        m_settings->sync();
        // A failed write is only logged; valueChanged is still emitted.
        if (m_settings->status() != QSettings::NoError)
            qCWarning(lcSettings) << "Could not write the setting" << key << "to" << m_settings->fileName();
    }
    emit valueChanged(key);
}

void TypedSettings::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        m_settings->remove(key);
        // A type entry left behind would be applied to a value later written by hand under this
        // key. QSettings also removes the keys below the given one, here and under "_types/".
        m_settings->remove(typesGroup + key);
        makePrivate(m_settings->fileName());
        m_settings->sync();
    }
    emit valueChanged(key);
}
