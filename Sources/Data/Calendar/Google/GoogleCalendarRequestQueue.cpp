/*
 * Hands out turns for calendar calls under a quota that slides with time. enqueue files a request
 * under its priority and starts the processing loop if none is running; the loop picks what fits,
 * records its units and runs its operation, or sleeps and looks again when nothing fits.
 * waitForTurn wraps this for coroutines with a request whose operation merely wakes the waiter.
 * One flag keeps a single loop per queue, and the loop ends when no request is left. The members
 * have no lock of their own.
 */
#include "Data/Calendar/Google/GoogleCalendarRequestQueue.h"

#include "Data/Calendar/Google/GoogleCalendarError.h"

#include "Arch/BuiltinDependencies.h"
#include "Platform/Log/Log.h"

// Its per-request lines are debug lines, off unless asked for.
Q_LOGGING_CATEGORY(lcRequestQueue, "com.velbin.GoogleCalendarRequestQueue", QtInfoMsg)

namespace {

void logError(const QString& message, const char* function, int line)
{
    qCCritical(lcRequestQueue).noquote() << QStringLiteral("%1:%2 - %3").arg(QLatin1String(function)).arg(line).arg(message);
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// Checks the range before the cast, so 0 to 2 give a priority and a value such as 3 or -1 gives
// nullopt.
std::optional<GoogleCalendarRequestPriority> googleCalendarRequestPriority(int rawValue)
{
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return static_cast<GoogleCalendarRequestPriority>(rawValue);
}

std::shared_ptr<GoogleCalendarRequestQueue> GoogleCalendarRequestQueue::make(std::shared_ptr<arch::Clock> clock)
{
    return std::shared_ptr<GoogleCalendarRequestQueue>(new GoogleCalendarRequestQueue(std::move(clock)));
}

std::shared_ptr<GoogleCalendarRequestQueue> GoogleCalendarRequestQueue::shared()
{
    // Made on the first call and shared by all later ones, so every caller counts against the same
    // quota.
    static const auto queue = make(std::make_shared<arch::LiveClock>());
    return queue;
}

GoogleCalendarRequestQueueProvider::Value GoogleCalendarRequestQueueProvider::testValue()
{
    return GoogleCalendarRequestQueue::make(arch::testClock());
}

void GoogleCalendarRequestQueue::enqueue(GoogleCalendarRequest request)
{
    // A request above the limit could never fit, even with nothing used, and would block the front
    // of its priority and keep the loop running for good.
    if (request.quotaUnits < 1 || request.quotaUnits > quotaLimit) {
        const QString message = QStringLiteral("Invalid quota units for request %1: %2").arg(idText(request.id)).arg(request.quotaUnits);
        logError(message, "enqueue(_:)", __LINE__);
        // The caller waits for this request: tell it rather than drop it.
        if (request.reject)
            request.reject(std::make_exception_ptr(GoogleCalendarError::failedToFetchEvents(0, message)));
        return;
    }
    qCDebug(lcRequestQueue, "Enqueued request %s with priority %d", qPrintable(idText(request.id)),
            static_cast<int>(request.priority));
    m_pendingRequests[request.priority].append(std::move(request));
    startProcessingIfNeeded();
}

QCoro::Task<void> GoogleCalendarRequestQueue::waitForTurn(GoogleCalendarRequestPriority priority, qint64 quotaUnits)
{
    // Completion and error slot are shared with the two callbacks, since the request lives in the
    // queue apart from this coroutine. The units are charged when the turn is given, not when the
    // caller's own call ends.
    auto started = arch::Completion::make();
    auto failure = std::make_shared<std::exception_ptr>();
    GoogleCalendarRequest request;
    request.priority = priority;
    request.quotaUnits = quotaUnits;
    request.operation = [started] { started->complete(true); };
    // The error is stored before completing, because the waiter reads it once it resumes with
    // false.
    request.reject = [started, failure](std::exception_ptr error) {
        *failure = error;
        started->complete(false);
    };
    enqueue(std::move(request));
    const bool ok = co_await *started;
    if (!ok)
        std::rethrow_exception(*failure);
}

bool GoogleCalendarRequestQueue::hasPending() const
{
    for (const auto& list : m_pendingRequests)
        if (!list.isEmpty())
            return true;
    return false;
}

qsizetype GoogleCalendarRequestQueue::pendingCount() const
{
    qsizetype count = 0;
    for (const auto& list : m_pendingRequests)
        count += list.size();
    return count;
}

void GoogleCalendarRequestQueue::startProcessingIfNeeded()
{
    const bool pending = hasPending();
    if (!m_isProcessing && pending) {
        // Set before the loop starts: a QCoro task runs at once up to its first real suspension,
        // so the loop may finish and clear the flag before emplace returns. Setting it afterwards
        // would leave it true with no loop running. It also stops an operation that enqueues from
        // starting a second loop.
        m_isProcessing = true;
        qCDebug(lcRequestQueue, "Starting processing task");
        m_processingTask.emplace(processRequests(weak_from_this()));
        return;
    }
    qCDebug(lcRequestQueue, "Not starting processing - isProcessing: %d, hasPending: %d", m_isProcessing, pending);
}

// Static and given a weak pointer, so a waiting loop does not keep the queue alive. The strong
// reference lasts only for the inner block and is gone before the sleep; if the queue has been
// destroyed meanwhile, the loop ends.
QCoro::Task<> GoogleCalendarRequestQueue::processRequests(std::weak_ptr<GoogleCalendarRequestQueue> weak)
{
    qCDebug(lcRequestQueue, "Started processing requests");
    for (;;) {
        // Held outside the block so that the clock outlives the sleep even if the queue does not.
        std::shared_ptr<arch::Clock> clock;
        {
            auto self = weak.lock();
            if (!self)
                co_return;
            if (!self->hasPending()) {
                self->m_isProcessing = false;
                qCDebug(lcRequestQueue, "Finished processing requests");
                co_return;
            }
            self->cleanupOldRequests();
            // Goes straight on after a request, so all that fit start without a pause between
            // them.
            if (auto request = self->nextExecutableRequest()) {
                self->executeRequest(*request);
                continue;
            }
            qCDebug(lcRequestQueue, "Quota limit reached, waiting...");
            clock = self->m_clock;
        }
        // A cancelled sleep only means: look again.
        co_await clock->sleep(retryDelay);
    }
}

// Only the first request of each priority is considered, which keeps the order within it. If that
// one does not fit, a lower priority may go ahead: with 498 units used, a high request of 5 is
// passed over and a normal one of 2 runs.
std::optional<GoogleCalendarRequest> GoogleCalendarRequestQueue::nextExecutableRequest()
{
    qCDebug(lcRequestQueue, "Looking for next executable request");
    for (const auto priority : googleCalendarRequestPriorities) {
        auto& list = m_pendingRequests[priority];
        if (list.isEmpty()) {
            qCDebug(lcRequestQueue, "No requests in priority %d", static_cast<int>(priority));
            continue;
        }
        qCDebug(lcRequestQueue, "Found %lld requests in priority %d", static_cast<long long>(list.size()),
                static_cast<int>(priority));
        const qint64 usage = currentQuotaUsage();
        const bool fits = quotaLimit - usage >= list.first().quotaUnits;
        qCDebug(lcRequestQueue, "Request %s quota check: available=%d, needs=%lld, current usage=%lld",
                qPrintable(idText(list.first().id)), fits, static_cast<long long>(list.first().quotaUnits),
                static_cast<long long>(usage));
        if (!fits) {
            qCDebug(lcRequestQueue, "Request %s blocked by quota, trying lower priority", qPrintable(idText(list.first().id)));
            continue;
        }
        GoogleCalendarRequest request = list.takeFirst();
        qCDebug(lcRequestQueue, "Selected request %s for execution", qPrintable(idText(request.id)));
        return request;
    }
    qCDebug(lcRequestQueue, "No executable requests found");
    return std::nullopt;
}

void GoogleCalendarRequestQueue::executeRequest(const GoogleCalendarRequest& request)
{
    qCDebug(lcRequestQueue, "Executing request %s", qPrintable(idText(request.id)));
    // Counted before it runs: a failing call costs its units too.
    m_executedRequests.append({request.id, request.quotaUnits, m_clock->now()});
    // An exception from the operation is logged and stops here, so the loop goes on with the next
    // request.
    try {
        if (request.operation)
            request.operation();
        qCDebug(lcRequestQueue, "Successfully executed request %s", qPrintable(idText(request.id)));
    } catch (const std::exception& error) {
        logError(QStringLiteral("Failed to execute request %1: %2").arg(idText(request.id), QString::fromUtf8(error.what())),
                 "executeRequest(_:)", __LINE__);
    }
}

qint64 GoogleCalendarRequestQueue::currentQuotaUsage()
{
    // A record exactly 60 seconds old still counts: one executed at second 10 uses quota up to and
    // including second 70.
    const arch::Duration cutoff = m_clock->now() - window;
    qint64 used = 0;
    qsizetype valid = 0;
    for (const auto& record : m_executedRequests) {
        if (record.executedAt >= cutoff) {
            used += record.quotaUnits;
            ++valid;
        }
    }
    qCDebug(lcRequestQueue, "Quota calculation: %lld valid requests, %lld quota used, cutoff: %lld ms",
            static_cast<long long>(valid), static_cast<long long>(used), static_cast<long long>(cutoff.count()));
    return used;
}

void GoogleCalendarRequestQueue::cleanupOldRequests()
{
    const arch::Duration cutoff = m_clock->now() - window;
    // The same cutoff as in currentQuotaUsage, so only records that no longer count are dropped.
    // This keeps the list short however long the queue lives.
    const auto removed = m_executedRequests.removeIf([&](const ExecutedRequest& r) { return r.executedAt < cutoff; });
    if (removed > 0)
        qCDebug(lcRequestQueue, "Cleaned up %lld old executed requests", static_cast<long long>(removed));
}
