#pragma once

#include "Arch/Store.h"

#include <QElapsedTimer>

#include <deque>
#include <source_location>

namespace arch {

// Drives a feature in a test: every step states the exact change it expects
// (shared values included); actions sent by effects must be received; effects
// still running at the end fail the test unless skipped.
template <typename F>
class TestStore {
public:
    using State = typename F::State;
    using Action = typename F::Action;
    using Mutation = std::function<void(State&)>;

    explicit TestStore(State initial = State{}, const DependencyModifier& modify = {})
        : TestStore(std::move(initial), reducerOf<F>(), modify)
    {
    }

    TestStore(State initial, Reducer<State, Action> reducer, const DependencyModifier& modify = {})
        : m_state(std::move(initial)), m_reducer(std::move(reducer)), m_context(std::make_shared<EffectContext<Action>>()),
          m_received(std::make_shared<std::deque<Action>>()), m_dismissed(std::make_shared<bool>(false))
    {
        m_context->dependencies = derivedDependencies(modify);
        auto received = m_received;
        m_context->sink = [received](Action action, std::optional<Animation>) { received->push_back(std::move(action)); };
        auto dismissed = m_dismissed;
        m_context->onDismiss = [dismissed] { *dismissed = true; };
    }

    ~TestStore()
    {
        if (m_exhaustive && !m_received->empty())
            reportIssue(QStringLiteral("The store received %1 unexpected action(s) that were not asserted: %2")
                            .arg(m_received->size())
                            .arg(describeQueue()));
        if (m_exhaustive && !m_skipEffects && *m_context->inFlight > 0)
            reportIssue(QStringLiteral("%1 effect(s) still running at the end of the test").arg(*m_context->inFlight));
        m_context->storeToken->cancel();
        m_context->cancellations->cancelAll();
        drainEventLoop();
    }

    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    const State& state() const { return m_state; }
    // Whether the feature asked its presenter to dismiss it.
    bool isDismissed() const { return *m_dismissed; }
    qsizetype inFlightEffects() const { return *m_context->inFlight; }
    qsizetype pendingReceived() const { return static_cast<qsizetype>(m_received->size()); }

    // Off: unasserted received actions and running effects at the end are allowed.
    void setExhaustive(bool exhaustive) { m_exhaustive = exhaustive; }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    void send(const Action& action, Mutation expected = {},
              std::source_location where = std::source_location::current())
    {
        if (m_exhaustive && !m_received->empty())
            report(where, QStringLiteral("Must handle %1 received action(s) before sending an action: %2")
                              .arg(m_received->size())
                              .arg(describeQueue()));
        step(action, expected, where);
    }

    // Waits for the next action sent by an effect and checks it equals `expected`.
    void receive(const Action& expectedAction, Mutation expected = {},
                 std::source_location where = std::source_location::current())
    {
        receiveMatching([&](const Action& a) { return a == expectedAction; }, describe(expectedAction), expected, where);
    }

    // Waits for the next action and checks it is of the case `Case`.
    template <typename Case>
    void receive(Mutation expected = {}, std::source_location where = std::source_location::current())
    {
        receiveMatching([](const Action& a) { return std::holds_alternative<Case>(a); }, typeName<Case>(), expected,
                        where);
    }

    // Waits for the next action and checks it with a predicate.
    void receiveWhere(std::function<bool(const Action&)> matches, const QString& what, Mutation expected = {},
                      std::source_location where = std::source_location::current())
    {
        receiveMatching(std::move(matches), what, expected, where);
    }

    // Processes every received action without asserting them.
    void skipReceivedActions()
    {
        drainEventLoop();
        while (!m_received->empty()) {
            Action next = m_received->front();
            m_received->pop_front();
            Effect<Action> effect = reduce(next);
            startEffect(effect, m_context);
        }
    }

    // Cancels the running effects and stops checking for them.
    void skipInFlightEffects()
    {
        m_skipEffects = true;
        m_context->storeToken->cancel();
        m_context->storeToken = CancelToken::make();
        drainEventLoop();
    }

    // Waits for all effects to end; fails if some are still running.
    void finish(std::source_location where = std::source_location::current())
    {
        if (!waitFor([this] { return *m_context->inFlight == 0; }))
            report(where, QStringLiteral("%1 effect(s) still running after %2 ms").arg(*m_context->inFlight).arg(m_timeoutMs));
    }

private:
    template <typename Pred>
    bool waitFor(Pred pred)
    {
        QElapsedTimer timer;
        timer.start();
        // Effects resume here with no scope, as in the program.
        const NoDependencyScope unscoped;
        drainEventLoop(1);
        while (!pred()) {
            if (timer.elapsed() > m_timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    void receiveMatching(std::function<bool(const Action&)> matches, const QString& what, const Mutation& expected,
                         std::source_location where)
    {
        if (!waitFor([this] { return !m_received->empty(); })) {
            report(where, QStringLiteral("Expected to receive %1, but received nothing within %2 ms").arg(what).arg(m_timeoutMs));
            return;
        }
        Action next = m_received->front();
        m_received->pop_front();
        if (!matches(next))
            report(where, QStringLiteral("Received unexpected action %1; expected %2").arg(describe(next), what));
        step(next, expected, where);
    }

    Effect<Action> reduce(const Action& action)
    {
        DependencyScope scope(m_context->dependencies);
        return m_reducer(m_state, action);
    }

    void step(const Action& action, const Mutation& expected, std::source_location where)
    {
        auto& registry = SharedRegistry::instance();
        const SharedSnapshot sharedBefore = registry.snapshot();
        State expectedState = m_state;
        const Effect<Action> effect = reduce(action);
        const SharedSnapshot sharedAfter = registry.snapshot();

        SharedSnapshot sharedExpected = sharedBefore.clone();
        if (expected) {
            SnapshotOverlay overlay(sharedExpected);
            expected(expectedState);
        }
        QStringList problems;
        if (!(expectedState == m_state))
            problems << describeDifference(expectedState, m_state);
        problems << sharedExpected.differences(sharedAfter);
        problems.removeAll(QString());
        if (!problems.isEmpty())
            report(where, QStringLiteral("State change does not match after %1:\n%2")
                              .arg(describe(action), problems.join(u'\n')));
        startEffect(effect, m_context);
    }

    QString describeQueue() const
    {
        QStringList names;
        for (const auto& a : *m_received)
            names << describe(a);
        return names.join(QStringLiteral(", "));
    }

    static void report(std::source_location where, const QString& message)
    {
        reportIssue(QStringLiteral("%1:%2: %3").arg(QString::fromLatin1(where.file_name())).arg(where.line()).arg(message));
    }

    State m_state;
    Reducer<State, Action> m_reducer;
    std::shared_ptr<EffectContext<Action>> m_context;
    std::shared_ptr<std::deque<Action>> m_received;
    std::shared_ptr<bool> m_dismissed;
    bool m_exhaustive = true;
    bool m_skipEffects = false;
    // A wait ends as soon as what it waits for happens; the bound is wide because a loaded
    // machine runs effects that write files many times slower than an idle one.
    int m_timeoutMs = 10000;
};

} // namespace arch
