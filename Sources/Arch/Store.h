/*
 * Runs a feature's state through its reducer and lets views watch parts of it. A Store is a thin
 * handle on a shared core. The root core owns the state, queues actions and reduces them one by
 * one; a scoped core owns no live state but projects its parent's through a getter and wraps its
 * actions for the parent. So actions climb to the root, and changes come back down through
 * observers, with each scoped core passing on what concerns its part. Cores are owned by the
 * handles and by their scoped children, while observers hold them weakly.
 */
#pragma once

#include "Arch/Reducer.h"
#include "Arch/Log.h"
#include "Arch/Shared.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace arch {

// The reason tells a scoped core whether comparing states can be trusted to reveal the change:
// after an action it compares, after a shared change it passes the news on unchecked.
enum class ChangeReason { action, shared };

// What a store tells its observers: its own state changed, or a shared value
// that its state may hold changed outside its reducer.
template <typename State, typename Action>
class StoreCore : public std::enable_shared_from_this<StoreCore<State, Action>> {
public:
    using Observer = std::function<void(ChangeReason)>;

    virtual ~StoreCore() = default;
    virtual const State& state() const = 0;
    virtual void send(Action action, std::optional<Animation> animation) = 0;
    virtual std::optional<Animation> animation() const = 0;

    // Handles count up from 0 and are not given out again, so an old handle cannot remove a later
    // observer, and -1 is free to mean "not subscribed" in a scoped core.
    int addObserver(Observer observer)
    {
        const int handle = m_nextHandle++;
        const bool first = m_observers.empty();
        m_observers.emplace(handle, std::make_shared<Observer>(std::move(observer)));
        // Tested before the insertion but acted on after it, so the hook runs each time the count
        // goes from none to one, with the observer already in place.
        if (first)
            firstObserverAdded();
        return handle;
    }

    void removeObserver(int handle)
    {
        // An unknown or already removed handle erases nothing, so the hook does not run a second
        // time.
        if (m_observers.erase(handle) && m_observers.empty())
            lastObserverRemoved();
    }

protected:
    void notify(ChangeReason reason)
    {
        // Observers may subscribe or unsubscribe while being told.
        std::vector<std::pair<int, std::weak_ptr<Observer>>> current;
        current.reserve(m_observers.size());
        for (const auto& [handle, observer] : m_observers)
            current.emplace_back(handle, observer);
        // Walks the copy in order of subscription. An observer added meanwhile is not in it and
        // first hears of the next change. The strong pointer keeps a callable alive while it runs,
        // even if it unsubscribes itself; the contains check skips one that was removed but is
        // still held by an outer notify.
        for (const auto& [handle, weak] : current)
            if (auto observer = weak.lock(); observer && m_observers.contains(handle))
                (*observer)(reason);
    }
    // The root core leaves both hooks empty. A scoped core uses them to listen to its parent only
    // while it has observers itself.
    virtual void firstObserverAdded() {}
    virtual void lastObserverRemoved() {}

private:
    std::map<int, std::shared_ptr<Observer>> m_observers;
    int m_nextHandle = 0;
};

// Reduces actions strictly one after another, in the order they were queued, and on the
// application's thread when there is an application object.
template <typename State, typename Action>
class RootStoreCore final : public StoreCore<State, Action> {
public:
    RootStoreCore(State initial, Reducer<State, Action> reducer, const DependencyModifier& modify)
        : m_state(adopt(std::move(initial), m_held)), m_reducer(std::move(reducer)),
          m_context(std::make_shared<EffectContext<Action>>())
    {
        m_context->dependencies = derivedDependencies(modify);
        // A root has no parent that could remove its state, so the request is only logged.
        m_context->onDismiss = [] { qCWarning(lcArch) << "A root store's feature asked to be dismissed"; };
    }

    // Must run once a shared_ptr owns the core, because shared_from_this fails inside the
    // constructor, and before the first send, because it sets the sink and the object that shared
    // connections are tied to.
    void start()
    {
        // The core owns the context, so a strong pointer in the sink would make a cycle and
        // neither would be freed. With the weak one, an action that arrives after the core has
        // gone is dropped.
        std::weak_ptr<StoreCore<State, Action>> weak = this->shared_from_this();
        m_context->sink = [weak](Action action, std::optional<Animation> animation) {
            if (auto self = weak.lock())
                self->send(std::move(action), animation);
        };
        m_sharedWatch = std::make_unique<QObject>();
        watchHeld();
    }

    ~RootStoreCore() override
    {
        // The context is shared with startEffect and may outlive this core, so work begun through
        // it is cancelled here rather than left to the context's own destruction.
        m_context->storeToken->cancel();
        m_context->cancellations->cancelAll();
    }

    const State& state() const override { return m_state; }
    std::optional<Animation> animation() const override { return m_animation; }

    // Queues the action and drains the queue, unless a drain is already running. If an observer
    // sends B while being told of A, B is only appended and send returns; B is reduced after A's
    // effect has been started. A nested caller must therefore not expect the state to have changed
    // on return.
    void send(Action action, std::optional<Animation> animation) override
    {
        // From another thread the action is posted to the application's thread and the caller does
        // not wait. The post holds the core weakly, so the action is lost if the store goes first.
        // Without an application object the action is handled on the calling thread.
        auto* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread()) {
            std::weak_ptr<StoreCore<State, Action>> weak = this->shared_from_this();
            QMetaObject::invokeMethod(app, [weak, action = std::move(action), animation] {
                if (auto self = weak.lock())
                    self->send(action, animation);
            }, Qt::QueuedConnection);
            return;
        }
        m_buffer.emplace_back(std::move(action), animation);
        if (m_sending)
            return;
        m_sending = true;
        // Keep this core alive even if an observer drops the last handle.
        auto keepAlive = this->shared_from_this();
        while (!m_buffer.empty()) {
            auto [next, nextAnimation] = std::move(m_buffer.front());
            m_buffer.pop_front();
            Effect<Action> effect;
            {
                // Both scopes end before observers are told, so Shared handles that an observer
                // copies are not noted as held by this state. The effect is declared outside them
                // because it is started later.
                DependencyScope scope(m_context->dependencies);
                detail::SharedCollector collect(m_held);
                effect = m_reducer(m_state, next);
            }
            // Connects boxes the reducer has just picked up before observers run, so that a write
            // an observer makes to one of them is noticed.
            watchHeld();
            m_animation = nextAnimation;
            // A reducer's write to a box already watched signals at once on the GUI thread, where
            // it only sets the flag because m_sending is true. Taking the flag here folds that
            // signal into this round as a shared change. The flag is cleared before notify, so a
            // write made by an observer counts for the next round.
            const bool shared = std::exchange(m_sharedTouched, false);
            this->notify(shared ? ChangeReason::shared : ChangeReason::action);
            // Cleared before the effect starts, so that animation() has a value only while
            // observers are told of the action that carried it.
            m_animation.reset();
            // Started after observers have seen the new state. m_sending is still true, so an
            // action sent back on this thread during the start is queued, not reduced inside this
            // call.
            startEffect(effect, m_context);
        }
        // Cleared before the last notify, so that an observer answering it with an action starts a
        // new drain instead of leaving the action in the queue.
        m_sending = false;
        // A shared value that changed while the last effect was starting is told now.
        if (std::exchange(m_sharedTouched, false))
            this->notify(ChangeReason::shared);
    }

private:
    // Moves the initial state in while noting the shared values it holds.
    static State adopt(State&& initial, std::vector<std::shared_ptr<SharedBoxBase>>& held)
    {
        // The state was built before this core existed, so its handles are not in the list yet.
        // Moving a Shared member runs its move constructor, which notes the box.
        detail::SharedCollector collect(held);
        return State(std::move(initial));
    }

    // Listens to the shared values noted since the last call: a write to a key
    // reaches only the stores that hold it.
    void watchHeld()
    {
        // Before start there is nothing to tie connections to; the boxes noted by the constructor
        // stay in m_held until start calls this again.
        if (!m_sharedWatch)
            return;
        for (const auto& box : m_held) {
            // The address serves only as a key and is not dereferenced. A live entry is already
            // connected, and connecting again would tell observers twice. An expired one belongs
            // to a destroyed box whose address has been reused, so the new box needs its own
            // connection.
            auto& watched = m_watched[box.get()];
            if (!watched.expired())
                continue;
            watched = box;
            // The connection ends with m_sharedWatch, which this core owns, so the captured this
            // is not used after the core has gone. A change during a drain is only flagged, which
            // keeps observers from being called in the middle of a reducer.
            QObject::connect(box->notifier(), &SharedNotifier::changed, m_sharedWatch.get(), [this] {
                if (m_sending)
                    m_sharedTouched = true;
                else
                    this->notify(ChangeReason::shared);
            });
        }
        // Only weak pointers remain after this, so watching a box does not keep it alive once the
        // state has let it go.
        m_held.clear();
        // Sweeps out expired entries, but only when the map has more than 64 and has more than
        // doubled since the last sweep, so that the cost is spread over many calls. The first
        // sweep comes at 65 entries; if 50 survive it, the next waits for 101, and if 30 survive,
        // for 65.
        if (m_watched.size() > 64 && m_watched.size() > 2 * m_liveWatched) {
            std::erase_if(m_watched, [](const auto& entry) { return entry.second.expired(); });
            m_liveWatched = m_watched.size();
        }
    }

    // Must stay declared before m_state: members are initialised in declaration order, and adopt
    // fills this vector while m_state is being initialised.
    std::vector<std::shared_ptr<SharedBoxBase>> m_held;
    std::unordered_map<const SharedBoxBase*, std::weak_ptr<SharedBoxBase>> m_watched;
    // The number left by the last sweep, not the number alive now.
    size_t m_liveWatched = 0;
    State m_state;
    Reducer<State, Action> m_reducer;
    std::shared_ptr<EffectContext<Action>> m_context;
    std::deque<std::pair<Action, std::optional<Animation>>> m_buffer;
    std::optional<Animation> m_animation;
    std::unique_ptr<QObject> m_sharedWatch;
    bool m_sending = false;
    bool m_sharedTouched = false;
};

// A view of a part of a parent store's state; its actions are wrapped and sent
// to the parent. While observed it keeps the last child state, so it can tell
// real changes and still answer when an optional child has gone.
template <typename State, typename Action, typename ParentState, typename ParentAction>
class ScopedStoreCore final : public StoreCore<State, Action> {
public:
    using Getter = std::function<const State*(const ParentState&)>;
    using Embed = std::function<ParentAction(Action)>;

    // Holds the parent strongly, so a scoped store keeps the whole chain up to the root alive. The
    // initial state is what state() falls back on until an observation refreshes it.
    ScopedStoreCore(std::shared_ptr<StoreCore<ParentState, ParentAction>> parent, Getter getter, Embed embed, State initial)
        : m_parent(std::move(parent)), m_getter(std::move(getter)), m_embed(std::move(embed)), m_last(std::move(initial))
    {
    }

    // Needed when the core goes while it still has observers, since lastObserverRemoved has not
    // run then.
    ~ScopedStoreCore() override
    {
        if (m_parentHandle >= 0)
            m_parent->removeObserver(m_parentHandle);
    }

    // Reads through to the parent on each call, so it is current even when nothing observes this
    // core. The reference points into the parent's state or into m_last; do not keep it across a
    // send.
    const State& state() const override
    {
        const State* current = m_getter(m_parent->state());
        return current ? *current : m_last;
    }

    void send(Action action, std::optional<Animation> animation) override
    {
        // Wraps the action by one level only; the parent wraps it again if it is scoped itself.
        // Queueing and the change of thread are left to the parent.
        m_parent->send(m_embed(std::move(action)), animation);
    }

    std::optional<Animation> animation() const override { return m_parent->animation(); }

protected:
    void firstObserverAdded() override
    {
        // m_last may be stale, as it is not updated while unobserved. If the child went from 1 to
        // 2 in that time, the next unrelated action would compare 2 with 1 and report a change
        // that is not new.
        if (const State* current = m_getter(m_parent->state()))
            m_last = *current;
        // Weak because this core already owns the parent; a strong pointer in the parent's
        // observer list would close a cycle.
        std::weak_ptr<StoreCore<State, Action>> weak = this->shared_from_this();
        m_parentHandle = m_parent->addObserver([weak](ChangeReason reason) {
            if (auto self = weak.lock())
                static_cast<ScopedStoreCore*>(self.get())->parentChanged(reason);
        });
    }

    void lastObserverRemoved() override
    {
        if (m_parentHandle >= 0)
            m_parent->removeObserver(m_parentHandle);
        // Tells the destructor that there is nothing left to remove, and lets a later first
        // observer subscribe afresh.
        m_parentHandle = -1;
    }

private:
    void parentChanged(ChangeReason reason)
    {
        const State* current = m_getter(m_parent->state());
        // The child has gone: observers are not told, and m_last keeps its final state as the
        // answer for state().
        if (!current)
            return;
        // Equality cannot see a shared change: when a box goes from 3 to 4, the handle in m_last
        // reads 4 as well, so both states compare equal. That is why only actions are filtered
        // here.
        if (reason == ChangeReason::action && *current == m_last)
            return;
        m_last = *current;
        this->notify(reason);
    }

    std::shared_ptr<StoreCore<ParentState, ParentAction>> m_parent;
    Getter m_getter;
    Embed m_embed;
    State m_last;
    int m_parentHandle = -1;
};

// Ends an observation when destroyed.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    // A moved-from std::function may keep its target, so the source is emptied explicitly;
    // otherwise its destructor would end the observation that has just been handed over.
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            // The observation held so far ends before the new one is taken over; without the
            // self-check, assigning a subscription to itself would cancel it.
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        // Emptied before the call, so a second cancel, or one made from inside fn, finds nothing
        // to do.
        if (auto fn = std::exchange(m_cancel, {}))
            fn();
    }

private:
    std::function<void()> m_cancel;
};

namespace detail {
// Ties a subscription to a QObject's lifetime.
class SubscriptionHolder : public QObject {
public:
    // As a child of the given parent it is deleted with it, and its member then cancels the
    // observation.
    SubscriptionHolder(QObject* parent, Subscription subscription) : QObject(parent), m_subscription(std::move(subscription)) {}

private:
    Subscription m_subscription;
};
} // namespace detail

// A handle to a feature's store. Cheap to copy and to scope; views hold one.
template <typename F>
class Store {
public:
    using Feature = F;
    using State = typename F::State;
    using Action = typename F::Action;
    using Core = StoreCore<State, Action>;

    explicit Store(State initial = State{}, const DependencyModifier& modify = {})
        : Store(std::move(initial), reducerOf<F>(), modify)
    {
    }

    Store(State initial, Reducer<State, Action> reducer, const DependencyModifier& modify = {})
    {
        auto root = std::make_shared<RootStoreCore<State, Action>>(std::move(initial), std::move(reducer), modify);
        root->start();
        m_core = root;
    }

    explicit Store(std::shared_ptr<Core> core) : m_core(std::move(core)) {}

    const State& state() const { return m_core->state(); }
    const State* operator->() const { return &m_core->state(); }

    void send(Action action) const { m_core->send(std::move(action), std::nullopt); }
    void send(Action action, Animation animation) const { m_core->send(std::move(action), animation); }

    // The animation of the action being told to observers, if it had one.
    std::optional<Animation> animation() const { return m_core->animation(); }

    // Called after every action and every shared change.
    Subscription observe(std::function<void()> onAnyChange) const
    {
        // The caller must keep the result: a discarded Subscription is destroyed at once and the
        // observation ends with it.
        const int handle = m_core->addObserver([onAnyChange](ChangeReason) { onAnyChange(); });
        return unsubscriber(handle);
    }

    // Called now with the projected value, then whenever it changes.
    template <typename Projection, typename Callback>
    Subscription observe(Projection projection, Callback callback) const
    {
        return observeProjection(std::move(projection), std::move(callback), true);
    }

    // Called whenever the projected value changes, not with the initial value.
    template <typename Projection, typename Callback>
    Subscription onChange(Projection projection, Callback callback) const
    {
        return observeProjection(std::move(projection), std::move(callback), false);
    }

    // The same, for as long as `context` lives.
    template <typename Projection, typename Callback>
    void observe(QObject* context, Projection projection, Callback callback) const
    {
        // The holder belongs to context, which deletes it. The callback's first call, with the
        // current value, happens before the holder is made.
        new detail::SubscriptionHolder(context, observe(std::move(projection), guarded(context, std::move(callback))));
    }
    template <typename Projection, typename Callback>
    void onChange(QObject* context, Projection projection, Callback callback) const
    {
        new detail::SubscriptionHolder(context, onChange(std::move(projection), guarded(context, std::move(callback))));
    }
    void observe(QObject* context, std::function<void()> onAnyChange) const
    {
        new detail::SubscriptionHolder(context, observe(std::move(onAnyChange)));
    }

    // A store of a member (or any part reached by `access`) of this state.
    template <typename ChildF, typename Access>
    Store<ChildF> scope(Access access, CasePath<Action, typename ChildF::Action> path) const
    {
        using ChildState = typename ChildF::State;
        // Takes the address of what access yields, so access must be a member pointer or return a
        // reference into the given state, not a temporary. The result is not null, so such a child
        // does not count as gone.
        typename ScopedStoreCore<ChildState, typename ChildF::Action, State, Action>::Getter getter =
            [access](const State& s) -> const ChildState* { return &std::invoke(access, s); };
        return makeScoped<ChildF>(std::move(getter), path.embed);
    }

    // A store of an optional child, only while it is present.
    template <typename ChildF, typename Access>
    std::optional<Store<ChildF>> scopeIf(Access access, CasePath<Action, typename ChildF::Action> path) const
    {
        using ChildState = typename ChildF::State;
        // Presence is checked only at this moment. A store already handed out stays usable after
        // the child goes and then answers with the last state it kept.
        if (!std::invoke(access, state()).has_value())
            return std::nullopt;
        typename ScopedStoreCore<ChildState, typename ChildF::Action, State, Action>::Getter getter =
            [access](const State& s) -> const ChildState* {
            const auto& slot = std::invoke(access, s);
            return slot ? &*slot : nullptr;
        };
        return makeScoped<ChildF>(std::move(getter), path.embed);
    }

    // A presented child (sheet, popover, alert), only while it is presented.
    template <typename ChildF, typename Access>
    std::optional<Store<ChildF>> scopePresented(Access access,
                                                CasePath<Action, PresentationAction<typename ChildF::Action>> path) const
    {
        using ChildAction = typename ChildF::Action;
        // Wraps twice: the child's action becomes Presented, which the path then embeds in this
        // store's action. The first member of the new path stays empty because scopeIf reads only
        // embed.
        auto embed = path.embed;
        return scopeIf<ChildF>(access, CasePath<Action, ChildAction>{
                                           {}, [embed](ChildAction a) { return embed(Presented<ChildAction>{std::move(a)}); }});
    }

    // A store of one element of an IdentifiedArray, while the element exists.
    template <typename ChildF, typename Access, typename Id>
    std::optional<Store<ChildF>> scopeElement(Access access, Id id,
                                              CasePath<Action, IdentifiedAction<Id, typename ChildF::Action>> path) const
    {
        using ChildState = typename ChildF::State;
        using ChildAction = typename ChildF::Action;
        if (!std::invoke(access, state()).contains(id))
            return std::nullopt;
        // Looks the element up by id at each read instead of keeping a position, so the store
        // follows its element when the array's order changes.
        typename ScopedStoreCore<ChildState, ChildAction, State, Action>::Getter getter =
            [access, id](const State& s) -> const ChildState* { return std::invoke(access, s).byId(id); };
        auto embed = path.embed;
        return makeScoped<ChildF>(std::move(getter), [embed, id](ChildAction a) {
            return embed(IdentifiedAction<Id, ChildAction>{id, std::move(a)});
        });
    }

    const std::shared_ptr<Core>& core() const { return m_core; }

private:
    template <typename ChildF>
    Store<ChildF> makeScoped(
        typename ScopedStoreCore<typename ChildF::State, typename ChildF::Action, State, Action>::Getter getter,
        std::function<Action(typename ChildF::Action)> embed) const
    {
        using ChildState = typename ChildF::State;
        // Points into this store's state, and is read before the getter is moved into the new
        // core. It is copied by initial() and not kept.
        const ChildState* current = getter(state());
        // A child without a default state is scoped only while present (scopeIf checks).
        auto initial = [&]() -> ChildState {
            if constexpr (std::is_default_constructible_v<ChildState>)
                return current ? *current : ChildState{};
            else
                return *current;
        };
        auto core = std::make_shared<ScopedStoreCore<ChildState, typename ChildF::Action, State, Action>>(
            m_core, std::move(getter), std::move(embed), initial());
        return Store<ChildF>(std::shared_ptr<StoreCore<ChildState, typename ChildF::Action>>(std::move(core)));
    }

    Subscription unsubscriber(int handle) const
    {
        // Weak, so a subscription does not keep its store alive, and cancelling after the store
        // has gone does nothing. For a scoped store, whose core is made anew by each scope call,
        // the observation therefore lasts only as long as a handle to that very core, or a child
        // scoped from it, is kept.
        std::weak_ptr<Core> weak = m_core;
        return Subscription([weak, handle] {
            if (auto core = weak.lock())
                core->removeObserver(handle);
        });
    }

    template <typename Callback>
    static auto guarded(QObject* context, Callback callback)
    {
        // QObject clears its QPointers before it deletes its children, so during that gap the
        // holder is still subscribed although context is being destroyed; the check drops calls
        // that arrive then.
        QPointer<QObject> alive(context);
        return [alive, callback = std::move(callback)](const auto& value) {
            if (alive)
                callback(value);
        };
    }

    template <typename Projection, typename Callback>
    Subscription observeProjection(Projection projection, Callback callback, bool initial) const
    {
        using Value = std::remove_cvref_t<std::invoke_result_t<Projection, const State&>>;
        // Keeps a copy, even if the projection returns a reference, so that the old value can be
        // compared with the new. It is shared because the observer updates it and the initial call
        // below reads it. Project the value of a Shared rather than the handle: two handles on one
        // box compare equal after a write.
        auto last = std::make_shared<Value>(std::invoke(projection, state()));
        std::weak_ptr<Core> weak = m_core;
        const int handle = m_core->addObserver([weak, last, projection, callback](ChangeReason) {
            auto core = weak.lock();
            if (!core)
                return;
            // With a last value of 1, an action that leaves 1 is silent and one that makes it 2
            // calls back with 2. The new value is stored before the callback, so a nested
            // notification compares with it and does not report it twice.
            Value next = std::invoke(projection, core->state());
            if (next == *last)
                return;
            *last = std::move(next);
            callback(*last);
        });
        Subscription subscription = unsubscriber(handle);
        // Comes after the registration, so a change that this first callback itself causes is
        // reported too.
        if (initial)
            callback(*last);
        return subscription;
    }

    std::shared_ptr<Core> m_core;
};

} // namespace arch
