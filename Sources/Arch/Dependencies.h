#pragma once

#include "Arch/Issue.h"

#include <QHash>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>

// Named services and values that features reach only through here.
//
// A provider:
//   struct XProvider {
//       using Value = ...;
//       static Value liveValue();      // made once per process
//       static Value testValue();      // made once per test
//       static Value previewValue();   // optional
//   };
// Read with `arch::dependency<XProvider>()`; override for a store, a test or a
// block of code with a DependencyValues modifier.
//
// The values in effect are thread-local and last only while a scope is
// installed: a store installs its own while its reducer runs and while an
// effect starts, but not when a coroutine resumes after a `co_await`. So an
// effect reads what it needs in the reducer (and captures it), or through its
// Send (`send.dependency<P>()`), and a service is given its dependencies when
// it is made and holds them. In test mode a read with no scope installed is
// reported as an issue, which is how a read after an await shows up.

namespace arch {

enum class DependencyMode { live, test, preview };

void setDependencyMode(DependencyMode mode);
DependencyMode dependencyMode();

class DependencyValues {
public:
    template <typename P>
    void set(typename P::Value value)
    {
        m_values.insert(std::type_index(typeid(P)), std::make_shared<std::any>(std::move(value)));
    }

    template <typename P>
    const typename P::Value* find() const
    {
        auto it = m_values.constFind(std::type_index(typeid(P)));
        if (it == m_values.constEnd())
            return nullptr;
        return std::any_cast<typename P::Value>(it->get());
    }

    // The values in effect here: those of the innermost active scope.
    static const DependencyValues& current();
    // Whether a scope is installed on this thread.
    static bool inScope();

private:
    QHash<std::type_index, std::shared_ptr<std::any>> m_values;
};

using DependencyModifier = std::function<void(DependencyValues&)>;

// Makes `values` current on this thread while it lives.
class DependencyScope {
public:
    explicit DependencyScope(const DependencyValues& values);
    ~DependencyScope();
    DependencyScope(const DependencyScope&) = delete;
    DependencyScope& operator=(const DependencyScope&) = delete;

private:
    const DependencyValues* m_previous;
};

// Installs no scope while it lives: test helpers spin the event loop inside
// one, so that a coroutine resumed there and reading a dependency is caught
// instead of seeing the test's values by accident.
class NoDependencyScope {
public:
    NoDependencyScope();
    ~NoDependencyScope();
    NoDependencyScope(const NoDependencyScope&) = delete;
    NoDependencyScope& operator=(const NoDependencyScope&) = delete;

private:
    const DependencyValues* m_previous;
};

// The current values with `modify` applied.
DependencyValues derivedDependencies(const DependencyModifier& modify);

template <typename Fn>
decltype(auto) withDependencies(const DependencyModifier& modify, Fn&& operation)
{
    const DependencyValues values = derivedDependencies(modify);
    DependencyScope scope(values);
    return operation();
}

namespace detail {
// Test values live until the next test starts. Made with no overrides in
// effect, so a value does not depend on which scope asked for it first.
std::shared_ptr<std::any> testValueSlot(std::type_index type, const std::function<std::any()>& make);
// Runs `make` in an empty scope.
std::any madeWithoutOverrides(const std::function<std::any()>& make);
void reportUnscopedRead(const std::type_info& provider);
}

template <typename P>
concept HasPreviewValue = requires { P::previewValue(); };

// The value of P in `values`, or its default for the mode (live, test, preview).
template <typename P>
typename P::Value resolveDependency(const DependencyValues& values)
{
    if (const auto* value = values.template find<P>())
        return *value;
    switch (dependencyMode()) {
    case DependencyMode::test: {
        auto slot = detail::testValueSlot(std::type_index(typeid(P)), [] { return std::any(P::testValue()); });
        return std::any_cast<typename P::Value>(*slot);
    }
    case DependencyMode::preview:
        if constexpr (HasPreviewValue<P>) {
            static const typename P::Value preview = std::any_cast<typename P::Value>(
                detail::madeWithoutOverrides([] { return std::any(P::previewValue()); }));
            return preview;
        }
        [[fallthrough]];
    case DependencyMode::live:
        break;
    }
    static const typename P::Value live =
        std::any_cast<typename P::Value>(detail::madeWithoutOverrides([] { return std::any(P::liveValue()); }));
    return live;
}

// The value of P in the current scope.
template <typename P>
typename P::Value dependency()
{
    if (dependencyMode() == DependencyMode::test && !DependencyValues::inScope())
        detail::reportUnscopedRead(typeid(P));
    return resolveDependency<P>(DependencyValues::current());
}

// For test values of services: reports that a test reached a dependency it
// did not set up, and returns a default.
inline void unimplemented(const QString& name)
{
    reportIssue(QStringLiteral("Unimplemented dependency called: %1").arg(name));
}

template <typename R, typename... Args>
std::function<R(Args...)> unimplementedFunction(const QString& name)
{
    return [name](Args...) -> R {
        unimplemented(name);
        if constexpr (!std::is_void_v<R>)
            return R{};
    };
}

} // namespace arch
