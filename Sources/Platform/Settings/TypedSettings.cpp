#include "Platform/Settings/TypedSettings.h"

#include "Platform/AppPaths.h"
#include "Platform/Log/Log.h"

#include <QCoreApplication>
#include <QSettings>

#include <mutex>

namespace {
const QString typesGroup = QStringLiteral("_types/");

std::mutex g_instanceMutex;
std::unique_ptr<TypedSettings> g_instance;
} // namespace

TypedSettings& TypedSettings::instance()
{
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
    : QObject(parent), m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{
}

TypedSettings::~TypedSettings() = default;

QString TypedSettings::path() const
{
    return m_settings->fileName();
}

bool TypedSettings::contains(const QString& key) const
{
    return m_settings->contains(key);
}

std::optional<QVariant> TypedSettings::value(const QString& key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    QVariant raw = m_settings->value(key);
    const QString typeName = m_settings->value(typesGroup + key).toString();
    if (typeName.isEmpty())
        return raw;
    const QMetaType type = QMetaType::fromName(typeName.toLatin1());
    if (!type.isValid())
        return raw;
    if (raw.metaType() == type)
        return raw;
    if (!raw.convert(type)) {
        qCWarning(lcSettings) << "Setting" << key << "is not a valid" << typeName;
        return std::nullopt;
    }
    return raw;
}

void TypedSettings::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    m_settings->setValue(typesGroup + key, QString::fromLatin1(value.metaType().name()));
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        qCWarning(lcSettings) << "Could not write the setting" << key << "to" << m_settings->fileName();
    emit valueChanged(key);
}

void TypedSettings::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->remove(typesGroup + key);
    m_settings->sync();
    emit valueChanged(key);
}
