#pragma once

#include "Arch/Cancellation.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

namespace arch {

using Duration = std::chrono::milliseconds;

// A one-time signal a coroutine can wait on; it resumes on the event loop of
// the GUI thread, never inside the call that completes it.
class Completion : public std::enable_shared_from_this<Completion> {
public:
    static std::shared_ptr<Completion> make() { return std::shared_ptr<Completion>(new Completion); }

    // The first call wins; the waiter sees its value.
    void complete(bool value);
    bool isComplete() const { return m_complete; }

    struct Awaiter {
        std::shared_ptr<Completion> completion;
        bool await_ready() const noexcept { return completion->m_complete; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { completion->m_waiter = handle; }
        bool await_resume() const noexcept { return completion->m_value; }
    };
    Awaiter operator co_await() { return Awaiter{shared_from_this()}; }

private:
    Completion() = default;
    bool m_complete = false;
    bool m_value = false;
    std::coroutine_handle<> m_waiter;
};

// Time for effects. `sleep` ends early, returning false, when the token is
// cancelled; otherwise it returns true after the duration.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Duration now() const = 0;
    virtual QCoro::Task<bool> sleep(Duration duration, std::shared_ptr<CancelToken> token = {}) = 0;
};

// Real time on the Qt event loop.
class LiveClock final : public Clock {
public:
    Duration now() const override;
    QCoro::Task<bool> sleep(Duration duration, std::shared_ptr<CancelToken> token = {}) override;
};

// Time that moves only when a test moves it.
class TestClock final : public Clock {
public:
    Duration now() const override { return m_state->now; }
    QCoro::Task<bool> sleep(Duration duration, std::shared_ptr<CancelToken> token = {}) override;

    // Moves time forward, waking each sleeper whose time has come (in order,
    // letting woken effects run and start new sleeps within the same span).
    void advance(Duration by = Duration::zero());
    // Advances until no sleeper is left.
    void run();
    qsizetype pendingSleeps() const;

private:
    struct Sleeper {
        Duration deadline;
        std::shared_ptr<Completion> completion;
        quint64 order;
    };
    // Shared with sleeping coroutines, which may outlive the clock.
    struct State {
        Duration now{0};
        quint64 order = 0;
        std::vector<Sleeper> sleepers;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Lets queued coroutine resumptions run.
void drainEventLoop(int rounds = 4);

} // namespace arch
