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
// Test values live until the next test starts.
std::shared_ptr<std::any> testValueSlot(std::type_index type, const std::function<std::any()>& make);
}

template <typename P>
concept HasPreviewValue = requires { P::previewValue(); };

template <typename P>
typename P::Value dependency()
{
    if (const auto* value = DependencyValues::current().template find<P>())
        return *value;
    switch (dependencyMode()) {
    case DependencyMode::test: {
        auto slot = detail::testValueSlot(std::type_index(typeid(P)), [] { return std::any(P::testValue()); });
        return std::any_cast<typename P::Value>(*slot);
    }
    case DependencyMode::preview:
        if constexpr (HasPreviewValue<P>) {
            static const typename P::Value preview = P::previewValue();
            return preview;
        }
        [[fallthrough]];
    case DependencyMode::live:
        break;
    }
    static const typename P::Value live = P::liveValue();
    return live;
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
