#pragma once

#include "Arch/Describe.h"
#include "Arch/Issue.h"
#include "Arch/Log.h"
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
// thread. The user defaults and the files are reached through storage that the
// layers above register (setSettingsStorage, setFileStorage): the core knows
// no settings store and no folder of its own.

namespace arch {

// ---- storage registered from above ----

// The user defaults: values keep their type; `observe` follows writes made to
// a setting elsewhere (calls back with the setting's name while `context` lives).
struct SettingsStorage {
    std::function<std::optional<QVariant>(const QString& name)> read;
    std::function<void(const QString& name, const QVariant& value)> write;
    std::function<void(QObject* context, std::function<void(const QString& name)> changed)> observe;
};

// Where shared files live and how one is replaced atomically. `write` returns
// an empty text on success, else why it failed.
struct FileStorage {
    std::function<QString()> folder;
    std::function<QString(const QString& path, const QByteArray& bytes)> write;
};

void setSettingsStorage(SettingsStorage storage);
void setFileStorage(FileStorage storage);
// Null until registered: settings and files are then kept in memory only.
const SettingsStorage* settingsStorage();
const FileStorage* fileStorage();

// File-backed values are written by a worker, the latest value of each file
// winning. Writes every pending file now and waits for it; false when one
// failed (it stays pending and is retried). Called at quit and by tests.
bool flushSharedFiles();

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
        const SettingsStorage* storage = settingsStorage();
        if (!storage)
            return std::nullopt;
        const auto stored = storage->read(name);
        if (!stored)
            return std::nullopt;
        auto decoded = SettingsCodec<T>::decode(*stored);
        if (!decoded)
            qCWarning(lcArch) << "Setting" << name << "has an unexpected type" << stored->metaType().name()
                              << "; using its default";
        return decoded;
    }

    std::shared_ptr<SharedBox<T>> makeBox(T defaultValue) const
    {
        const QString key = name;
        const T initial = read(key).value_or(defaultValue);
        const SettingsStorage* storage = settingsStorage();
        if (!storage) {
            qCWarning(lcArch) << "No settings storage registered; setting" << key << "is kept in memory";
            return std::make_shared<SharedBox<T>>(id(), initial);
        }
        auto box = std::make_shared<SharedBox<T>>(id(), initial, [key](const T& value) {
            if (const SettingsStorage* storage = settingsStorage())
                storage->write(key, SettingsCodec<T>::encode(value));
        });
        // Follow writes made to the same setting elsewhere.
        std::weak_ptr<SharedBox<T>> weak = box;
        storage->observe(box->notifier(), [weak, key, defaultValue](const QString& changed) {
            if (changed != key)
                return;
            if (auto strong = weak.lock())
                strong->reload(read(key).value_or(defaultValue));
        });
        return box;
    }
};

namespace detail {
struct FileRead {
    enum class Status { missing, read, unreadable } status = Status::missing;
    QJsonValue value;
};
// Reads a JSON file (an object, an array or null).
FileRead readJsonFile(const QString& path);
// Keeps an undecodable file beside itself under a timestamped name
// ("allEvents.json.corrupt-20261215T093000") before anything writes over it.
void moveAside(const QString& path, const QString& why);
// Hands the value to the file writer; `encode` runs on its thread.
void scheduleJsonWrite(const QString& path, std::function<QJsonValue()> encode);
} // namespace detail

template <typename T>
struct FileStorageKey {
    explicit FileStorageKey(QString file) : fileName(std::move(file)) {}
    QString fileName;
    QString id() const { return QStringLiteral("file:") + fileName; }
    // Empty while no file storage is registered.
    QString path() const
    {
        const FileStorage* storage = fileStorage();
        return storage ? storage->folder() + u'/' + fileName : QString();
    }

    std::shared_ptr<SharedBox<T>> makeBox(T defaultValue) const
    {
        const QString filePath = path();
        if (filePath.isEmpty()) {
            qCWarning(lcArch) << "No file storage registered; shared file" << fileName << "is kept in memory";
            return std::make_shared<SharedBox<T>>(id(), std::move(defaultValue));
        }
        T initial = defaultValue;
        const detail::FileRead read = detail::readJsonFile(filePath);
        if (read.status == detail::FileRead::Status::unreadable) {
            detail::moveAside(filePath, QStringLiteral("it is not JSON"));
        } else if (read.status == detail::FileRead::Status::read) {
            try {
                initial = JsonCodec<T>::decode(read.value);
            } catch (const DecodingError& error) {
                detail::moveAside(filePath, error.description());
            }
        }
        return std::make_shared<SharedBox<T>>(id(), std::move(initial), [filePath](const T& value) {
            detail::scheduleJsonWrite(filePath, [value] { return JsonCodec<T>::encode(value); });
        });
    }
};

// ---- the boxes a store's state holds ----

namespace detail {
// While one lives on this thread, every Shared handle made, copied or assigned
// adds its box to `into`: a store builds its state and runs its reducer under
// one, and so learns the keys its state holds (and those its reducer writes).
// An IdentifiedArray copy shares its elements rather than copying them, so a
// child state holding a Shared that arrives inside an array made elsewhere is
// noted only once the reducer makes, copies or assigns that handle.
class SharedCollector {
public:
    explicit SharedCollector(std::vector<std::shared_ptr<SharedBoxBase>>& into);
    ~SharedCollector();
    SharedCollector(const SharedCollector&) = delete;
    SharedCollector& operator=(const SharedCollector&) = delete;
    static void note(const std::shared_ptr<SharedBoxBase>& box);

private:
    std::vector<std::shared_ptr<SharedBoxBase>>* m_previous;
};
} // namespace detail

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
            if (m_box) {
                detail::SharedCollector::note(m_box);
                return;
            }
            reportIssue(QStringLiteral("Shared key %1 is held with another type").arg(id));
            m_box = key.makeBox(std::move(defaultValue));
            return;
        }
        m_box = key.makeBox(std::move(defaultValue));
        registry.insert(m_box);
        // Another thread may have won the race: use the registered box.
        if (auto winner = std::dynamic_pointer_cast<SharedBox<T>>(registry.find(id)))
            m_box = winner;
        detail::SharedCollector::note(m_box);
    }

    // A value shared by this handle's copies only, not reachable by key.
    explicit Shared(T value)
    {
        auto& registry = SharedRegistry::instance();
        m_box = std::make_shared<SharedBox<T>>(registry.nextUnkeyedName(), std::move(value));
        registry.insertUnkeyed(m_box);
        detail::SharedCollector::note(m_box);
    }

    Shared() : Shared(T{}) {}

    // A moved-from handle still reaches its value.
    Shared(const Shared& other) : m_box(other.m_box) { detail::SharedCollector::note(m_box); }
    Shared(Shared&& other) noexcept : m_box(other.m_box) { detail::SharedCollector::note(m_box); }
    Shared& operator=(const Shared& other)
    {
        m_box = other.m_box;
        detail::SharedCollector::note(m_box);
        return *this;
    }
    Shared& operator=(Shared&& other) noexcept { return *this = static_cast<const Shared&>(other); }
    ~Shared() = default;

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
    std::shared_ptr<SharedBoxBase> box() const { return m_box; }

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
