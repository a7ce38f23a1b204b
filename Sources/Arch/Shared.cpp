#include "Arch/Shared.h"

#include "Arch/Testing.h"
#include "Platform/Log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

namespace arch {
namespace {
thread_local SharedSnapshot* t_overlay = nullptr;

bool onGuiThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

const bool g_registered = [] {
    testing::addResetHook([] { SharedRegistry::instance().clear(); });
    return true;
}();
} // namespace

SharedSnapshot SharedSnapshot::clone() const
{
    SharedSnapshot copy;
    for (auto it = values.begin(); it != values.end(); ++it)
        copy.values.insert(it.key(), it.value()->clone());
    return copy;
}

QStringList SharedSnapshot::differences(const SharedSnapshot& actual) const
{
    QStringList lines;
    QStringList keys = values.keys();
    for (const auto& key : actual.values.keys())
        if (!values.contains(key))
            keys.append(key);
    keys.sort();
    for (const auto& key : keys) {
        const auto expected = values.value(key);
        const auto found = actual.values.value(key);
        if (!expected || !found) {
            // A key that appeared during the step, absent from the other side.
            continue;
        }
        if (!expected->equals(*found))
            lines << QStringLiteral("shared %1: expected %2, actual %3").arg(key, expected->describe(), found->describe());
    }
    return lines;
}

SnapshotOverlay::SnapshotOverlay(SharedSnapshot& snapshot) : m_previous(t_overlay)
{
    t_overlay = &snapshot;
}

SnapshotOverlay::~SnapshotOverlay()
{
    t_overlay = m_previous;
}

SharedSnapshot* SnapshotOverlay::active()
{
    return t_overlay;
}

void SharedBoxBase::notifyChanged()
{
    const QString changedKey = m_key;
    if (onGuiThread()) {
        emit m_notifier.changed();
        SharedRegistry::instance().announce(changedKey);
        return;
    }
    QMetaObject::invokeMethod(&m_notifier, [notifier = &m_notifier] { emit notifier->changed(); }, Qt::QueuedConnection);
    auto* registry = &SharedRegistry::instance();
    QMetaObject::invokeMethod(registry, [registry, changedKey] { registry->announce(changedKey); }, Qt::QueuedConnection);
}

SharedRegistry& SharedRegistry::instance()
{
    (void)g_registered;
    static SharedRegistry* registry = [] {
        auto* r = new SharedRegistry;
        if (auto* app = QCoreApplication::instance())
            r->moveToThread(app->thread());
        return r;
    }();
    return *registry;
}

std::shared_ptr<SharedBoxBase> SharedRegistry::find(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    if (auto box = m_keyed.value(key))
        return box;
    return m_unkeyed.value(key).lock();
}

void SharedRegistry::insert(const std::shared_ptr<SharedBoxBase>& box)
{
    std::lock_guard lock(m_mutex);
    if (!m_keyed.contains(box->key()))
        m_keyed.insert(box->key(), box);
}

QString SharedRegistry::nextUnkeyedName()
{
    std::lock_guard lock(m_mutex);
    return QStringLiteral("unkeyed#%1").arg(++m_nextUnkeyed);
}

void SharedRegistry::insertUnkeyed(const std::shared_ptr<SharedBoxBase>& box)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_unkeyed.begin(); it != m_unkeyed.end();)
        it = it->expired() ? m_unkeyed.erase(it) : std::next(it);
    m_unkeyed.insert(box->key(), box);
}

SharedSnapshot SharedRegistry::snapshot() const
{
    std::vector<std::shared_ptr<SharedBoxBase>> boxes;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& box : m_keyed)
            boxes.push_back(box);
        for (const auto& weak : m_unkeyed)
            if (auto box = weak.lock())
                boxes.push_back(box);
    }
    SharedSnapshot snapshot;
    for (const auto& box : boxes)
        snapshot.values.insert(box->key(), box->snapshotValue());
    return snapshot;
}

void SharedRegistry::clear()
{
    QHash<QString, std::shared_ptr<SharedBoxBase>> keyed;
    {
        std::lock_guard lock(m_mutex);
        keyed.swap(m_keyed);
        m_unkeyed.clear();
    }
}

namespace detail {

std::optional<QJsonValue> readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcVelbin) << "Could not open" << path << file.errorString();
        return std::nullopt;
    }
    const QByteArray content = file.readAll();
    if (content.trimmed() == "null")
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcVelbin) << "Could not parse" << path << error.errorString();
        return std::nullopt;
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

bool writeJsonFile(const QString& path, const QJsonValue& value)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcVelbin) << "Could not write" << path << file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (value.isArray())
        file.write(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    else if (value.isObject())
        file.write(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    else if (value.isNull() || value.isUndefined())
        file.write("null");
    else {
        qCWarning(lcVelbin) << "Only objects, arrays and null are kept in files; not writing" << path;
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcVelbin) << "Could not write" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace detail
} // namespace arch
