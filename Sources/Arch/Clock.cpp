/*
 * Lets coroutines wait for time to pass, on a real timer or on time that a test moves by hand.
 * Both sleeps make a Completion, arrange for the deadline or the cancel token to complete it, and
 * await it; whichever comes first decides the result. Resumption is posted to the application's
 * event loop, which is why the test clock drains that loop after each wake-up.
 */
#include "Arch/Clock.h"

#include "Arch/Dependencies.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace arch {

void Completion::complete(bool value)
{
    if (m_complete)
        return;
    m_complete = true;
    m_value = value;
    // With no waiter yet there is nothing to post: a later co_await finds m_complete set and goes
    // on without suspending.
    if (auto waiter = std::exchange(m_waiter, {})) {
        // Keep this alive until the waiter has run.
        auto self = shared_from_this();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

Duration LiveClock::now() const
{
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

QCoro::Task<bool> LiveClock::sleep(Duration duration, std::shared_ptr<CancelToken> token)
{
    auto completion = Completion::make();
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [completion] { completion->complete(true); });
    timer->start(std::max<qint64>(0, duration.count()));
    int handle = -1;
    // On a token already cancelled, onCancel completes with false right here and returns -1, so
    // the await below does not suspend.
    if (token)
        handle = token->onCancel([completion] { completion->complete(false); });
    const bool finished = co_await *completion;
    timer->stop();
    if (token && handle >= 0)
        token->removeOnCancel(handle);
    co_return finished;
}

QCoro::Task<bool> TestClock::sleep(Duration duration, std::shared_ptr<CancelToken> token)
{
    auto completion = Completion::make();
    auto state = m_state;
    if (duration <= Duration::zero())
        completion->complete(true);
    else
        state->sleepers.push_back({state->now + duration, completion, state->order++});
    int handle = -1;
    if (token)
        handle = token->onCancel([completion] { completion->complete(false); });
    const bool finished = co_await *completion;
    if (token && handle >= 0)
        token->removeOnCancel(handle);
    // advance removes the sleepers it wakes; this clears one that was cancelled.
    std::erase_if(state->sleepers, [&](const Sleeper& s) { return s.completion == completion; });
    co_return finished;
}

void TestClock::advance(Duration by)
{
    auto& current = m_state->now;
    auto& sleepers = m_state->sleepers;
    const Duration target = current + by;
    // Sleepers resume here; they must not see the caller's dependency scope.
    const NoDependencyScope unscoped;
    drainEventLoop();
    for (;;) {
        std::erase_if(sleepers, [](const Sleeper& s) { return s.completion->isComplete(); });
        // Searched afresh each turn, as woken code may add sleeps. From 0, advance(300) with
        // sleepers at 100 and 250 wakes the first at 100; if it then sleeps 50, it wakes at 150,
        // before the one at 250, and time ends at 300.
        auto next = std::min_element(sleepers.begin(), sleepers.end(), [](const Sleeper& a, const Sleeper& b) {
            return a.deadline < b.deadline || (a.deadline == b.deadline && a.order < b.order);
        });
        if (next == sleepers.end() || next->deadline > target)
            break;
        current = std::max(current, next->deadline);
        auto completion = next->completion;
        sleepers.erase(next);
        completion->complete(true);
        drainEventLoop();
    }
    current = target;
}

void TestClock::run()
{
    auto& current = m_state->now;
    auto& sleepers = m_state->sleepers;
    // The limit ends the loop when an effect keeps starting new sleeps.
    for (int guard = 0; guard < 10000; ++guard) {
        std::erase_if(sleepers, [](const Sleeper& s) { return s.completion->isComplete(); });
        if (sleepers.empty())
            return;
        auto latest = std::max_element(sleepers.begin(), sleepers.end(),
                                       [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
        advance(latest->deadline - current);
    }
}

qsizetype TestClock::pendingSleeps() const
{
    const auto& sleepers = m_state->sleepers;
    return std::count_if(sleepers.begin(), sleepers.end(), [](const Sleeper& s) { return !s.completion->isComplete(); });
}

void drainEventLoop(int rounds)
{
    const NoDependencyScope unscoped;
    // A resumed coroutine may post further work, so more than one pass is made.
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace arch
