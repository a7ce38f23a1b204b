#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>

#include <deque>
#include <memory>

class QNetworkAccessManager;

namespace arch {
class Completion;
}

// One finished HTTP exchange. `status` is 0 when no answer came.
struct GoogleHttpResponse {
    int status = 0;
    QByteArray body;
    QString networkError;
    QByteArray etag;

    bool isSuccess() const { return status >= 200 && status < 300; }
    QJsonObject json() const;
    // The service's error reason ("quotaExceeded", "invalid_grant", …) when it gave one.
    QString reason() const;
};

// The longest reply taken from the service (a page of events is far smaller);
// a longer one is cut off and the call fails.
inline constexpr qint64 maxGoogleReplyBytes = 8 * 1024 * 1024;

QCoro::Task<GoogleHttpResponse> googleHttpSend(QNetworkAccessManager* network, QNetworkRequest request, QByteArray verb,
                                               QByteArray body);

// Lets one coroutine at a time through a read-modify-write of shared data.
class AsyncMutex {
public:
    class Guard {
    public:
        explicit Guard(AsyncMutex* mutex) : m_mutex(mutex) {}
        Guard(Guard&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (m_mutex)
                m_mutex->unlock();
        }

    private:
        AsyncMutex* m_mutex;
    };

    QCoro::Task<Guard> lock();

private:
    void unlock();
    bool m_locked = false;
    std::deque<std::shared_ptr<arch::Completion>> m_waiters;
};
