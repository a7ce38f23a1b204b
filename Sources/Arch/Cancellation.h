#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace arch {

// Names a group of effects that can be cancelled together.
class CancelID {
public:
    CancelID() = default;
    CancelID(const char* name) : m_key(QString::fromUtf8(name)) {}
    CancelID(QString name) : m_key(std::move(name)) {}
    template <typename E>
        requires std::is_enum_v<E>
    CancelID(E value)
        : m_key(QString::fromLatin1(typeid(E).name()) + u':' + QString::number(static_cast<long long>(value)))
    {
    }
    // A sub-id, e.g. one per element of a list.
    CancelID child(const QString& part) const { return CancelID(m_key + u'/' + part); }

    const QString& key() const { return m_key; }
    bool operator==(const CancelID&) const = default;

private:
    QString m_key;
};

inline size_t qHash(const CancelID& id, size_t seed = 0) noexcept { return qHash(id.key(), seed); }

// Cooperative cancellation of one running effect and the effects it started.
class CancelToken {
public:
    static std::shared_ptr<CancelToken> make(const std::shared_ptr<CancelToken>& parent = {});

    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    void cancel();

    // Called once, when the token is cancelled (at once if it already is).
    int onCancel(std::function<void()> callback);
    void removeOnCancel(int handle);

private:
    CancelToken() = default;

    std::atomic<bool> m_cancelled{false};
    std::vector<std::weak_ptr<CancelToken>> m_children;
    std::map<int, std::function<void()>> m_callbacks;
    int m_nextHandle = 0;
};

// The cancellable effects of one store, by id.
class CancellationRegistry {
public:
    void add(const CancelID& id, const std::shared_ptr<CancelToken>& token);
    void remove(const CancelID& id, const std::shared_ptr<CancelToken>& token);
    void cancel(const CancelID& id);
    void cancelAll();
    bool has(const CancelID& id) const;

private:
    QHash<CancelID, std::vector<std::weak_ptr<CancelToken>>> m_tokens;
};

} // namespace arch
