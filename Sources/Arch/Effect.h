/*
 * Describes asynchronous work as an immutable tree of nodes and runs it with coroutines. A reducer
 * builds an Effect, map rewrites the tree for a parent's action type, and startEffect hands it to
 * runEffect, which walks the nodes recursively. A Run node gets a Send, whose actions go to the
 * sink of the shared EffectContext. A running effect has a token below the context's store token,
 * and a cancellable part has its own below that, so cancelling reaches downwards only. Cancelled
 * work is not killed: its sends are dropped and it must return by itself.
 */
#pragma once

#include "Arch/Cancellation.h"
#include "Arch/Clock.h"
#include "Arch/Dependencies.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace arch {

// A hint for views on how to show the change an action makes.
struct Animation {
    enum class Curve { standard, easeInOut, linear, spring };
    Curve curve = Curve::standard;
    int durationMs = 250;
    bool operator==(const Animation&) const = default;

    static Animation standard(int ms = 250) { return {Curve::standard, ms}; }
    static Animation easeInOut(int ms = 250) { return {Curve::easeInOut, ms}; }
    static Animation linear(int ms = 250) { return {Curve::linear, ms}; }
    static Animation spring(int ms = 350) { return {Curve::spring, ms}; }
};

template <typename Action>
using ActionSink = std::function<void(Action, std::optional<Animation>)>;

// What a running effect uses to send actions back. Sends after cancellation
// are dropped; sends from another thread are delivered on the GUI thread.
// It also carries the dependencies of the store that started the effect.
template <typename Action>
class Send {
public:
    // A null token means the effect is never cancelled, an empty sink drops each action, and null
    // dependencies fall back to the defaults of the current mode.
    Send(ActionSink<Action> sink, std::shared_ptr<CancelToken> token,
         std::shared_ptr<const DependencyValues> dependencies = {})
        : m_sink(std::move(sink)), m_token(std::move(token)), m_dependencies(std::move(dependencies))
    {
    }

    void operator()(Action action) const { deliver(std::move(action), std::nullopt); }
    void operator()(Action action, Animation animation) const { deliver(std::move(action), animation); }

    bool isCancelled() const { return m_token && m_token->isCancelled(); }
    const std::shared_ptr<CancelToken>& token() const { return m_token; }

    // The store's value of P, valid anywhere in the effect, after awaits too.
    template <typename P>
    typename P::Value dependency() const
    {
        // Goes straight to resolveDependency, so it needs no installed scope and a read after a
        // co_await is not reported in test mode.
        static const DependencyValues none;
        return resolveDependency<P>(m_dependencies ? *m_dependencies : none);
    }
    const std::shared_ptr<const DependencyValues>& dependencies() const { return m_dependencies; }

    // Sleeps on the clock; ends early (false) when the effect is cancelled.
    QCoro::Task<bool> sleep(Clock& clock, Duration duration) const { return clock.sleep(duration, m_token); }

    template <typename Parent, typename Embed>
    static Send fromParent(const Send<Parent>& parent, Embed embed)
    {
        // The new Send keeps the parent's token and dependencies and only changes the action type.
        // With two levels of map, the innermost embed runs first and the store's sink sees the
        // outermost action.
        auto parentSink = parent.m_sink;
        return Send([parentSink, embed](Action action, std::optional<Animation> animation) {
            parentSink(embed(std::move(action)), animation);
        }, parent.m_token, parent.m_dependencies);
    }

private:
    // Send<Action> and Send<Parent> are unrelated classes, so fromParent needs this to read the
    // parent's members.
    template <typename>
    friend class Send;

    void deliver(Action action, std::optional<Animation> animation) const
    {
        if (isCancelled() || !m_sink)
            return;
        // On the GUI thread the sink runs before the send returns, so the effect's next line comes
        // after the action was handed over.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            m_sink(std::move(action), animation);
            return;
        }
        // Copied out because this Send may be gone when the queued call runs.
        auto sink = m_sink;
        auto token = m_token;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [sink, token, action = std::move(action), animation] {
            // Checked again, as the token may be cancelled between posting and delivery.
            if (!token || !token->isCancelled())
                sink(action, animation);
        }, Qt::QueuedConnection);
    }

    ActionSink<Action> m_sink;
    std::shared_ptr<CancelToken> m_token;
    // runEffect passes a pointer into the context that shares ownership of the context, so the
    // values live as long as this Send.
    std::shared_ptr<const DependencyValues> m_dependencies;
};

template <typename Action>
class Effect;

namespace detail {

// An Effect can sit inside its own node type because it stores only a shared_ptr to the variant.
template <typename Action>
struct EffectNode {
    struct None {};
    struct SendAction {
        Action action;
        std::optional<Animation> animation;
    };
    struct Run {
        std::function<QCoro::Task<>(Send<Action>)> work;
        // Empty when no handler was given; the error is then logged.
        std::function<void(std::exception_ptr, Send<Action>)> onError;
    };
    struct Merge {
        std::vector<Effect<Action>> effects;
    };
    struct Concatenate {
        std::vector<Effect<Action>> effects;
    };
    struct Cancellable {
        Effect<Action> inner;
        CancelID id;
        bool cancelInFlight;
    };
    struct Cancel {
        CancelID id;
    };
    // Asks the presenting parent to dismiss this feature.
    struct Dismiss {};
    using Kind = std::variant<None, SendAction, Run, Merge, Concatenate, Cancellable, Cancel, Dismiss>;
};

} // namespace detail

// The work a reducer asks for after changing state. Immutable and cheap to copy.
template <typename Action>
class Effect {
    using Node = detail::EffectNode<Action>;

public:
    using ActionType = Action;

    // Leaves the node null, which isNone treats like a None node.
    Effect() = default;

    static Effect none() { return {}; }
    static Effect send(Action action) { return make(typename Node::SendAction{std::move(action), std::nullopt}); }
    static Effect send(Action action, Animation animation)
    {
        return make(typename Node::SendAction{std::move(action), animation});
    }
    // `work` is a coroutine; the effect keeps it (and what it captured) alive until it ends.
    template <typename Work>
    static Effect run(Work work)
    {
        return make(typename Node::Run{std::function<QCoro::Task<>(Send<Action>)>(std::move(work)), {}});
    }
    template <typename Work, typename OnError>
    static Effect run(Work work, OnError onError)
    {
        return make(typename Node::Run{std::function<QCoro::Task<>(Send<Action>)>(std::move(work)),
                                       std::function<void(std::exception_ptr, Send<Action>)>(std::move(onError))});
    }
    static Effect merge(std::vector<Effect> effects) { return collect<typename Node::Merge>(std::move(effects)); }
    // A single argument is left to the vector overload, which this one calls.
    template <typename... E>
        requires(sizeof...(E) > 1)
    static Effect merge(E... effects) { return merge(std::vector<Effect>{std::move(effects)...}); }
    static Effect concatenate(std::vector<Effect> effects) { return collect<typename Node::Concatenate>(std::move(effects)); }
    template <typename... E>
        requires(sizeof...(E) > 1)
    static Effect concatenate(E... effects) { return concatenate(std::vector<Effect>{std::move(effects)...}); }
    static Effect cancel(CancelID id) { return make(typename Node::Cancel{std::move(id)}); }
    static Effect dismiss() { return make(typename Node::Dismiss{}); }

    Effect cancellable(CancelID id, bool cancelInFlight = false) const
    {
        // None stays none: nothing is registered under the id, and cancelInFlight cancels nothing.
        if (isNone())
            return {};
        return make(typename Node::Cancellable{*this, std::move(id), cancelInFlight});
    }

    // Starts after `duration` of quiet: a newer debounce with the same id replaces this one.
    Effect debounce(CancelID id, Duration duration, std::shared_ptr<Clock> clock) const
    {
        if (isNone())
            return {};
        // The result of sleep can be ignored: when it ends early the token is cancelled, and
        // Concatenate then stops before the effect itself. With 300 ms, calls at 0 and 200 start
        // the effect once, at 500. The id covers the effect as well as the wait, so a newer
        // debounce also cancels one already running.
        auto wait = run([clock, duration](Send<Action> send) -> QCoro::Task<> { co_await send.sleep(*clock, duration); });
        return concatenate(wait, *this).cancellable(std::move(id), true);
    }

    // The same effect for a parent whose action embeds ours. A dismissal
    // becomes `dismissAs` when given, else it passes up unchanged.
    template <typename Parent, typename Embed>
    Effect<Parent> map(Embed embed, std::optional<Parent> dismissAs = std::nullopt) const;

    bool isNone() const { return !m_node || std::holds_alternative<typename Node::None>(*m_node); }
    const typename Node::Kind* node() const { return m_node.get(); }

private:
    template <typename>
    friend class Effect;

    static Effect make(typename Node::Kind kind)
    {
        Effect effect;
        effect.m_node = std::make_shared<const typename Node::Kind>(std::move(kind));
        return effect;
    }

    template <typename Group>
    static Effect collect(std::vector<Effect> effects)
    {
        // Removing empty members keeps the tree small: a merge of none, a, none is just a, and a
        // group of nones is none.
        std::erase_if(effects, [](const Effect& e) { return e.isNone(); });
        if (effects.empty())
            return {};
        if (effects.size() == 1)
            return effects.front();
        return make(Group{std::move(effects)});
    }

    std::shared_ptr<const typename Node::Kind> m_node;
};

template <typename Action>
template <typename Parent, typename Embed>
Effect<Parent> Effect<Action>::map(Embed embed, std::optional<Parent> dismissAs) const
{
    using PNode = detail::EffectNode<Parent>;
    // Also guarantees that m_node is set for the visit below.
    if (isNone())
        return {};
    const auto mapAll = [&](const std::vector<Effect>& effects) {
        std::vector<Effect<Parent>> mapped;
        mapped.reserve(effects.size());
        for (const auto& e : effects)
            mapped.push_back(e.template map<Parent>(embed, dismissAs));
        return mapped;
    };
    return std::visit([&](const auto& n) -> Effect<Parent> {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, typename Node::None>) {
            return {};
        } else if constexpr (std::is_same_v<N, typename Node::SendAction>) {
            return Effect<Parent>::make(typename PNode::SendAction{embed(n.action), n.animation});
        } else if constexpr (std::is_same_v<N, typename Node::Run>) {
            // Copies, so the mapped effect does not depend on the original node staying alive.
            auto work = n.work;
            auto onError = n.onError;
            // Stays empty without a handler, so runEffect still logs the error; a wrapper around
            // an empty function would throw when called.
            std::function<void(std::exception_ptr, Send<Parent>)> parentOnError;
            if (onError)
                parentOnError = [onError, embed](std::exception_ptr error, Send<Parent> send) {
                    onError(error, Send<Action>::fromParent(send, embed));
                };
            return Effect<Parent>::make(typename PNode::Run{
                [work, embed](Send<Parent> send) { return work(Send<Action>::fromParent(send, embed)); },
                std::move(parentOnError)});
        } else if constexpr (std::is_same_v<N, typename Node::Merge>) {
            return Effect<Parent>::make(typename PNode::Merge{mapAll(n.effects)});
        } else if constexpr (std::is_same_v<N, typename Node::Concatenate>) {
            return Effect<Parent>::make(typename PNode::Concatenate{mapAll(n.effects)});
        } else if constexpr (std::is_same_v<N, typename Node::Cancellable>) {
            // The id is not changed by mapping, so equal ids from different children cancel each
            // other when run in the same context.
            return Effect<Parent>::make(
                typename PNode::Cancellable{n.inner.template map<Parent>(embed, dismissAs), n.id, n.cancelInFlight});
        } else if constexpr (std::is_same_v<N, typename Node::Cancel>) {
            return Effect<Parent>::cancel(n.id);
        } else {
            // Once turned into a send it is an ordinary action that outer maps embed; otherwise it
            // rises to the next map or to onDismiss.
            return dismissAs ? Effect<Parent>::send(*dismissAs) : Effect<Parent>::dismiss();
        }
    }, *m_node);
}

// Where a store's effects run: the sink for their actions, the store's
// cancellable effects, and the dependencies the store was built with.
template <typename Action>
struct EffectContext {
    ActionSink<Action> sink;
    std::shared_ptr<CancellationRegistry> cancellations = std::make_shared<CancellationRegistry>();
    // Parent of the token of each started effect; cancelling it cancels them all, and an effect
    // started later does nothing.
    std::shared_ptr<CancelToken> storeToken = CancelToken::make();
    DependencyValues dependencies;
    // May be empty; a dismissal that gets here then does nothing.
    std::function<void()> onDismiss;
    // Number of runTracked coroutines that have not ended.
    std::shared_ptr<int> inFlight = std::make_shared<int>(0);
};

namespace detail {

void logEffectError(std::exception_ptr error);

template <typename Action>
QCoro::Task<> runEffect(Effect<Action> effect, std::shared_ptr<EffectContext<Action>> context,
                        std::shared_ptr<CancelToken> token)
{
    using Node = EffectNode<Action>;
    if (effect.isNone() || token->isCancelled())
        co_return;
    // A reference into the node, which the by-value effect parameter keeps alive in this frame
    // across suspensions.
    const auto& kind = *effect.node();

    if (const auto* send = std::get_if<typename Node::SendAction>(&kind)) {
        context->sink(send->action, send->animation);
    } else if (const auto* run = std::get_if<typename Node::Run>(&kind)) {
        auto work = run->work; // this frame keeps the closure alive
        auto onError = run->onError;
        // The scope holds only until the first suspension; the Send keeps the values for the rest.
        Send<Action> send(context->sink, token, std::shared_ptr<const DependencyValues>(context, &context->dependencies));
        try {
            // A QCoro task starts running when it is created, so work runs up to its first
            // suspension inside this lambda. The scope is gone before the co_await, so it does not
            // leak into other code on this thread while the effect is suspended.
            QCoro::Task<> task = [&] {
                DependencyScope scope(context->dependencies);
                return work(send);
            }();
            co_await task;
        } catch (...) {
            // The handler gets the same Send, so its actions are dropped if the effect was
            // cancelled.
            if (onError)
                onError(std::current_exception(), send);
            else
                logEffectError(std::current_exception());
        }
    } else if (const auto* merge = std::get_if<typename Node::Merge>(&kind)) {
        // All children are started before the first is awaited, so they overlap: sleeps of 100 and
        // 50 ms take 100 together, not 150.
        std::vector<QCoro::Task<>> running;
        running.reserve(merge->effects.size());
        for (const auto& child : merge->effects)
            running.push_back(runEffect(child, context, token));
        for (auto& task : running)
            co_await task;
    } else if (const auto* concat = std::get_if<typename Node::Concatenate>(&kind)) {
        for (const auto& child : concat->effects) {
            if (token->isCancelled())
                break;
            co_await runEffect(child, context, token);
        }
    } else if (const auto* cancellable = std::get_if<typename Node::Cancellable>(&kind)) {
        // Must come before the new token is added, or this effect would cancel itself.
        if (cancellable->cancelInFlight)
            context->cancellations->cancel(cancellable->id);
        // The registry keeps only a weak pointer, so this local keeps the token alive while the
        // inner effect runs.
        auto child = CancelToken::make(token);
        const CancelID id = cancellable->id;
        context->cancellations->add(id, child);
        co_await runEffect(cancellable->inner, context, child);
        // Removes this token only; a newer effect under the same id stays registered.
        context->cancellations->remove(id, child);
    } else if (const auto* cancel = std::get_if<typename Node::Cancel>(&kind)) {
        context->cancellations->cancel(cancel->id);
    } else if (std::holds_alternative<typename Node::Dismiss>(kind)) {
        if (context->onDismiss)
            context->onDismiss();
    }
}

template <typename Action>
QCoro::Task<> runTracked(Effect<Action> effect, std::shared_ptr<EffectContext<Action>> context)
{
    auto inFlight = context->inFlight;
    ++*inFlight;
    // Counts down in a destructor, so the count is right on each way out, exceptions included.
    struct Done {
        std::shared_ptr<int> counter;
        ~Done() { --*counter; }
    } done{inFlight};
    co_await runEffect(std::move(effect), context, CancelToken::make(context->storeToken));
}

} // namespace detail

// Starts an effect; synchronous parts (sends, cancels) happen before it returns.
template <typename Action>
void startEffect(const Effect<Action>& effect, const std::shared_ptr<EffectContext<Action>>& context)
{
    if (effect.isNone())
        return;
    // The task runs on by itself; its frame is freed when it ends.
    (void)detail::runTracked(effect, context);
}

} // namespace arch
