#pragma once

#include "Arch/Clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

enum class GoogleCalendarRequestPriority { high = 0, normal = 1, low = 2 };

// The order of service.
inline constexpr GoogleCalendarRequestPriority googleCalendarRequestPriorities[] = {
    GoogleCalendarRequestPriority::high, GoogleCalendarRequestPriority::normal, GoogleCalendarRequestPriority::low};

std::optional<GoogleCalendarRequestPriority> googleCalendarRequestPriority(int rawValue);

// One call to the calendar service waiting for its turn. `operation` starts
// the call; `reject` tells the caller that the queue refused the request.
struct GoogleCalendarRequest {
    QUuid id = QUuid::createUuid();
    GoogleCalendarRequestPriority priority = GoogleCalendarRequestPriority::normal;
    qint64 quotaUnits = 1;
    std::function<void()> operation;
    std::function<void(std::exception_ptr)> reject;

    bool operator==(const GoogleCalendarRequest& other) const { return id == other.id; }
};

// Starts calendar requests one at a time, high before normal before low and
// first come first served within a priority, never more than 500 quota units
// in any 60 seconds. The window runs on the clock it was made with (a steady
// clock: changes of the wall clock neither free nor block quota).
class GoogleCalendarRequestQueue : public std::enable_shared_from_this<GoogleCalendarRequestQueue> {
public:
    static constexpr qint64 quotaLimit = 500;
    static constexpr arch::Duration window = std::chrono::seconds(60);
    static constexpr arch::Duration retryDelay = std::chrono::seconds(1);

    static std::shared_ptr<GoogleCalendarRequestQueue> make(std::shared_ptr<arch::Clock> clock);
    // The queue of the process, on the live steady clock.
    static std::shared_ptr<GoogleCalendarRequestQueue> shared();

    // Queues the request. A request with units outside 1...500 is refused: its
    // `reject` is called with a GoogleCalendarError and its operation never runs.
    void enqueue(GoogleCalendarRequest request);

    // Waits until the queue starts a request of these units at this priority;
    // throws GoogleCalendarError when the queue refuses it.
    QCoro::Task<void> waitForTurn(GoogleCalendarRequestPriority priority, qint64 quotaUnits = 1);

    qint64 currentQuotaUsage();
    bool isProcessing() const { return m_isProcessing; }
    qsizetype pendingCount() const;

private:
    explicit GoogleCalendarRequestQueue(std::shared_ptr<arch::Clock> clock) : m_clock(std::move(clock)) {}

    struct ExecutedRequest {
        QUuid id;
        qint64 quotaUnits;
        arch::Duration executedAt;
    };

    void startProcessingIfNeeded();
    static QCoro::Task<> processRequests(std::weak_ptr<GoogleCalendarRequestQueue> weak);
    std::optional<GoogleCalendarRequest> nextExecutableRequest();
    void executeRequest(const GoogleCalendarRequest& request);
    void cleanupOldRequests();
    bool hasPending() const;

    std::shared_ptr<arch::Clock> m_clock;
    QHash<GoogleCalendarRequestPriority, QList<GoogleCalendarRequest>> m_pendingRequests;
    QList<ExecutedRequest> m_executedRequests;
    bool m_isProcessing = false;
    std::optional<QCoro::Task<>> m_processingTask;
};

inline size_t qHash(GoogleCalendarRequestPriority value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

// The queue the account manager sends through. Live: the process's queue.
// Test: a queue per test on the test's TestClock.
struct GoogleCalendarRequestQueueProvider {
    using Value = std::shared_ptr<GoogleCalendarRequestQueue>;
    static Value liveValue() { return GoogleCalendarRequestQueue::shared(); }
    static Value testValue();
};
