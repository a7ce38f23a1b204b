/*
 * Packs one assignment to a state field into a value that can be copied, compared, described and
 * applied later. make knows the field's type and hides it behind closures, so actions on fields of
 * different types share one class per State. The path names the field, and the kept type_info
 * guards each way back to the typed value.
 */
#pragma once

#include "Arch/Describe.h"

#include <QString>

#include <any>
#include <functional>
#include <memory>

// A binding action sets one field of a feature's state, named by its path
// ("title", "area.title"), so that a view's editor field can be bound both ways.
// Make one with VEL_BINDING(State, area.title, newValue).

namespace arch {

template <typename State>
class BindingAction {
public:
    template <typename Value, typename Accessor>
    static BindingAction make(QString path, Accessor accessor, Value value)
    {
        BindingAction action;
        action.m_path = std::move(path);
        // Copies of the action share this one const value, and the closures keep it alive.
        auto shared = std::make_shared<const Value>(std::move(value));
        action.m_value = shared;
        action.m_apply = [accessor, shared](State& state) { accessor(state) = *shared; };
        action.m_equals = [shared](const std::shared_ptr<const void>& other) {
            return *shared == *std::static_pointer_cast<const Value>(other);
        };
        action.m_describe = [shared] { return describe(*shared); };
        action.m_type = &typeid(Value);
        return action;
    }

    const QString& path() const { return m_path; }
    bool is(const QString& path) const { return m_path == path; }
    void apply(State& state) const { m_apply(state); }

    template <typename Value>
    const Value* value() const
    {
        // The type must match exactly: for a QString field, asking for any other type gives null,
        // with no conversion.
        return *m_type == typeid(Value) ? static_cast<const Value*>(m_value.get()) : nullptr;
    }

    bool operator==(const BindingAction& other) const
    {
        // The type is compared before m_equals runs, because m_equals casts the other value to its
        // own type unchecked.
        return m_path == other.m_path && *m_type == *other.m_type && m_equals(other.m_value);
    }

    QString debugDescription() const { return QStringLiteral("binding(%1 = %2)").arg(m_path, m_describe()); }

private:
    QString m_path;
    std::shared_ptr<const void> m_value;
    std::function<void(State&)> m_apply;
    std::function<bool(const std::shared_ptr<const void>&)> m_equals;
    std::function<QString()> m_describe;
    const std::type_info* m_type = &typeid(void);
};

} // namespace arch

// VEL_BINDING(State, area.title, "x") has the path "area.title" and an accessor returning
// s.area.title. The new value is converted to the field's own type first, so value() must be asked
// for that type and not for the argument's.
#define VEL_BINDING(StateType, field, newValue)                                                            \
    ::arch::BindingAction<StateType>::make(QStringLiteral(#field), [](StateType& s) -> auto& { return s.field; }, \
                                           std::remove_cvref_t<decltype(std::declval<StateType&>().field)>(newValue))
