#pragma once

#include "Arch/Describe.h"
#include "Arch/Issue.h"
#include "Platform/AppPaths.h"
#include "Platform/Log/Log.h"
#include "Platform/Settings/TypedSettings.h"
#include "VelCore/Json.h"

#include <QHash>
#include <QJsonDocument>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Shared state: one value per key, reached by every holder of the key, kept in
// memory, in the user defaults or in a JSON file in the application-support
// folder. Writes from any thread are safe; observers hear of them on the GUI
// thread.

namespace arch {

// ---- snapshots (used by TestStore to state expected shared changes) ----

struct SnapshotValue {
    virtual ~SnapshotValue() = default;
    virtual bool equals(const SnapshotValue& other) const = 0;
    virtual QString describe() const = 0;
    virtual std::shared_ptr<SnapshotValue> clone() const = 0;
};

template <typename T>
struct TypedSnapshotValue final : SnapshotValue {
    explicit TypedSnapshotValue(T v) : value(std::move(v)) {}
    bool equals(const SnapshotValue& other) const override
    {
        auto* typed = dynamic_cast<const TypedSnapshotValue*>(&other);
        return typed && typed->value == value;
    }
    QString describe() const override { return arch::describe(value); }
    std::shared_ptr<SnapshotValue> clone() const override { return std::make_shared<TypedSnapshotValue>(value); }
    T value;
};

// The values of every shared key at one moment.
class SharedSnapshot {
public:
    QHash<QString, std::shared_ptr<SnapshotValue>> values;

    SharedSnapshot clone() const;
    // "key: expected …, actual …" for each key whose values differ.
    QStringList differences(const SharedSnapshot& actual) const;
};

// While it lives, Shared reads and writes on this thread go to the snapshot
// instead of the live values.
class SnapshotOverlay {
public:
    explicit SnapshotOverlay(SharedSnapshot& snapshot);
    ~SnapshotOverlay();
    SnapshotOverlay(const SnapshotOverlay&) = delete;
    SnapshotOverlay& operator=(const SnapshotOverlay&) = delete;
    static SharedSnapshot* active();

private:
    SharedSnapshot* m_previous;
};

// ---- boxes and registry ----

class SharedNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};

class SharedBoxBase {
public:
    explicit SharedBoxBase(QString key) : m_key(std::move(key)) {}
    virtual ~SharedBoxBase() = default;
    const QString& key() const { return m_key; }
    virtual std::shared_ptr<SnapshotValue> snapshotValue() const = 0;
    SharedNotifier* notifier() { return &m_notifier; }
    // Tells observers (now on the GUI thread, else queued to it).
    void notifyChanged();

private:
    QString m_key;
    SharedNotifier m_notifier;
};

template <typename T>
class SharedBox final : public SharedBoxBase {
public:
    using Persist = std::function<void(const T&)>;
    SharedBox(QString key, T initial, Persist persist = {})
        : SharedBoxBase(std::move(key)), m_value(std::move(initial)), m_persist(std::move(persist))
    {
    }

    T value() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    template <typename Fn>
    decltype(auto) withLock(Fn&& fn)
    {
        using R = decltype(fn(m_value));
        // Writes to storage happen in order, outside the value's lock, so that
        // storage may call back into this box (a setting's change signal).
        std::lock_guard persistLock(m_persistMutex);
        std::optional<T> written;
        if constexpr (std::is_void_v<R>) {
            {
                std::lock_guard lock(m_mutex);
                fn(m_value);
                if (m_persist)
                    written.emplace(m_value);
            }
            finishWrite(written);
        } else {
            std::optional<R> result;
            {
                std::lock_guard lock(m_mutex);
                result.emplace(fn(m_value));
                if (m_persist)
                    written.emplace(m_value);
            }
            finishWrite(written);
            return std::move(*result);
        }
    }

    // A value read back from storage: replaces ours without writing it again.
    void reload(T value)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_value == value)
                return;
            m_value = std::move(value);
        }
        notifyChanged();
    }

    std::shared_ptr<SnapshotValue> snapshotValue() const override
    {
        return std::make_shared<TypedSnapshotValue<T>>(value());
    }

private:
    void finishWrite(const std::optional<T>& written)
    {
        if (written)
            m_persist(*written);
        notifyChanged();
    }

    mutable std::mutex m_mutex;
    std::mutex m_persistMutex;
    T m_value;
    Persist m_persist;
};

class SharedRegistry : public QObject {
    Q_OBJECT
public:
    static SharedRegistry& instance();

    std::shared_ptr<SharedBoxBase> find(const QString& key) const;
    void insert(const std::shared_ptr<SharedBoxBase>& box);
    // Unkeyed boxes are held weakly and named "unkeyed#N".
    void insertUnkeyed(const std::shared_ptr<SharedBoxBase>& box);
    QString nextUnkeyedName();
    SharedSnapshot snapshot() const;
    void clear();

    void announce(const QString& key) { emit changed(key); }

signals:
    // On the GUI thread, after any shared value changed.
    void changed(const QString& key);

private:
    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<SharedBoxBase>> m_keyed;
    QHash<QString, std::weak_ptr<SharedBoxBase>> m_unkeyed;
    quint64 m_nextUnkeyed = 0;
};

// ---- storage kinds ----

// How a type is kept in the user defaults.
template <typename T>
struct SettingsCodec {
    static QVariant encode(const T& value) { return QVariant::fromValue(value); }
    static std::optional<T> decode(const QVariant& stored)
    {
        if (stored.metaType() == QMetaType::fromType<T>())
            return stored.value<T>();
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            // int and qint64 are the same kind of number to a reader.
            if (stored.typeId() == QMetaType::Int || stored.typeId() == QMetaType::LongLong) {
                bool ok = false;
                const qlonglong v = stored.toLongLong(&ok);
                if (ok)
                    return static_cast<T>(v);
            }
        }
        return std::nullopt;
    }
};

template <typename T>
struct InMemoryKey {
    explicit InMemoryKey(QString keyName) : name(std::move(keyName)) {}
    QString name;
    QString id() const { return QStringLiteral("inMemory:") + name; }
    std::shared_ptr<SharedBox<T>> makeBox(T defaultValue) const
    {
        return std::make_shared<SharedBox<T>>(id(), std::move(defaultValue));
    }
};

template <typename T>
struct AppStorageKey {
    explicit AppStorageKey(QString keyName) : name(std::move(keyName)) {}
    QString name;
    QString id() const { return QStringLiteral("appStorage:") + name; }

    static std::optional<T> read(const QString& name)
    {
        const auto stored = TypedSettings::instance().value(name);
        if (!stored)
            return std::nullopt;
        auto decoded = SettingsCodec<T>::decode(*stored);
        if (!decoded)
            qCWarning(lcSettings) << "Setting" << name << "has an unexpected type" << stored->metaType().name()
                                  << "; using its default";
        return decoded;
    }

    std::shared_ptr<SharedBox<T>> makeBox(T defaultValue) const
    {
        const QString key = name;
        const T initial = read(key).value_or(defaultValue);
        auto box = std::make_shared<SharedBox<T>>(id(), initial, [key](const T& value) {
            TypedSettings::instance().setValue(key, SettingsCodec<T>::encode(value));
        });
        // Follow writes made to the same setting elsewhere.
        std::weak_ptr<SharedBox<T>> weak = box;
        QObject::connect(&TypedSettings::instance(), &TypedSettings::valueChanged, box->notifier(),
                         [weak, key, defaultValue](const QString& changed) {
                             if (changed != key)
                                 return;
                             if (auto strong = weak.lock())
                                 strong->reload(read(key).value_or(defaultValue));
                         });
        return box;
    }
};

namespace detail {
// Reads a JSON file (an object, an array or null); a missing file gives
// nullopt, an unreadable one is logged and gives nullopt.
std::optional<QJsonValue> readJsonFile(const QString& path);
// Writes atomically (QSaveFile), owner-only; failures are logged.
bool writeJsonFile(const QString& path, const QJsonValue& value);
} // namespace detail

template <typename T>
struct FileStorageKey {
    explicit FileStorageKey(QString file) : fileName(std::move(file)) {}
    QString fileName;
    QString id() const { return QStringLiteral("file:") + fileName; }
    QString path() const { return AppPaths::applicationSupport() + u'/' + fileName; }

    std::shared_ptr<SharedBox<T>> makeBox(T defaultValue) const
    {
        const QString filePath = path();
        T initial = defaultValue;
        if (auto root = detail::readJsonFile(filePath)) {
            try {
                initial = JsonCodec<T>::decode(*root);
            } catch (const DecodingError& error) {
                qCWarning(lcVelbin) << "Shared file" << filePath << "could not be read:" << error.description()
                                    << "; using its default";
            }
        }
        return std::make_shared<SharedBox<T>>(id(), std::move(initial), [filePath](const T& value) {
            detail::writeJsonFile(filePath, JsonCodec<T>::encode(value));
        });
    }
};

// ---- the handle ----

template <typename T>
class Shared {
public:
    template <typename Key>
    Shared(const Key& key, T defaultValue)
    {
        auto& registry = SharedRegistry::instance();
        const QString id = key.id();
        if (auto existing = registry.find(id)) {
            m_box = std::dynamic_pointer_cast<SharedBox<T>>(existing);
            if (m_box)
                return;
            reportIssue(QStringLiteral("Shared key %1 is held with another type").arg(id));
            m_box = key.makeBox(std::move(defaultValue));
            return;
        }
        m_box = key.makeBox(std::move(defaultValue));
        registry.insert(m_box);
        // Another thread may have won the race: use the registered box.
        if (auto winner = std::dynamic_pointer_cast<SharedBox<T>>(registry.find(id)))
            m_box = winner;
    }

    // A value shared by this handle's copies only, not reachable by key.
    explicit Shared(T value)
    {
        auto& registry = SharedRegistry::instance();
        m_box = std::make_shared<SharedBox<T>>(registry.nextUnkeyedName(), std::move(value));
        registry.insertUnkeyed(m_box);
    }

    Shared() : Shared(T{}) {}

    T value() const
    {
        if (auto* overlay = SnapshotOverlay::active())
            return overlayValue(*overlay);
        return m_box->value();
    }
    T operator*() const { return value(); }

    struct Proxy {
        T held;
        const T* operator->() const { return &held; }
    };
    Proxy operator->() const { return Proxy{value()}; }

    // Mutates the value under its lock, then stores it and tells observers.
    template <typename Fn>
    decltype(auto) withLock(Fn&& fn) const
    {
        if (auto* overlay = SnapshotOverlay::active()) {
            auto& slot = overlaySlot(*overlay);
            return fn(static_cast<TypedSnapshotValue<T>&>(*slot).value);
        }
        return m_box->withLock(std::forward<Fn>(fn));
    }

    void set(T newValue) const
    {
        withLock([&](T& v) { v = std::move(newValue); });
    }

    const QString& key() const { return m_box->key(); }

    // Calls `callback` on the GUI thread after each change, while `context` lives.
    QMetaObject::Connection observe(QObject* context, std::function<void(const T&)> callback) const
    {
        std::weak_ptr<SharedBox<T>> weak = m_box;
        return QObject::connect(m_box->notifier(), &SharedNotifier::changed, context, [weak, callback] {
            if (auto box = weak.lock())
                callback(box->value());
        });
    }

    bool operator==(const Shared& other) const { return m_box == other.m_box || value() == other.value(); }

private:
    std::shared_ptr<SnapshotValue>& overlaySlot(SharedSnapshot& overlay) const
    {
        auto& slot = overlay.values[m_box->key()];
        if (!slot || !dynamic_cast<TypedSnapshotValue<T>*>(slot.get()))
            slot = std::make_shared<TypedSnapshotValue<T>>(m_box->value());
        return slot;
    }
    T overlayValue(SharedSnapshot& overlay) const
    {
        return static_cast<TypedSnapshotValue<T>&>(*overlaySlot(overlay)).value;
    }

    std::shared_ptr<SharedBox<T>> m_box;
};

template <typename T>
QString describeShared(const Shared<T>& shared)
{
    return QStringLiteral("Shared(%1: %2)").arg(shared.key(), describe(shared.value()));
}

} // namespace arch

template <typename T>
QDebug operator<<(QDebug debug, const arch::Shared<T>& shared)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << arch::describeShared(shared);
    return debug;
}
