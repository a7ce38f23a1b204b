#pragma once

#include "Arch/Describe.h"

#include <QString>

#include <variant>

// A feature's action: a std::variant of its cases, declared in the feature with
//
//     VEL_ACTION(arch::BindingAction<State>, OnAppear, Child);
//
// and with VEL_ACTION_MEMBERS(Feature) in the feature's .cpp. The copy, move,
// destruction, == and failure text of an action reach into the actions of
// every child feature below it; as members compiled once in the feature's own
// file they cost each file that holds an action one level of cases instead of
// the whole tree (hundreds of MB in the compiler at the root). The State's ==
// is defined in the .cpp for the same reason.
//
// It is visited, read and made like the variant it derives from: std::visit,
// std::get_if, std::holds_alternative, arch::extract, conversion from a case.
#define VEL_ACTION(...)                          \
    struct Action : std::variant<__VA_ARGS__> {  \
        using Base = std::variant<__VA_ARGS__>;  \
        using Base::Base;                        \
        using Base::operator=;                   \
        Action() = default;                      \
        Action(const Action&);                   \
        Action(Action&&) noexcept;               \
        Action& operator=(const Action&);        \
        Action& operator=(Action&&) noexcept;    \
        ~Action();                               \
        bool operator==(const Action&) const;    \
        QString debugDescription() const;        \
    }

#define VEL_ACTION_MEMBERS(Feature)                                                                 \
    Feature::Action::Action(const Action&) = default;                                               \
    Feature::Action::Action(Action&&) noexcept = default;                                           \
    Feature::Action& Feature::Action::operator=(const Action&) = default;                           \
    Feature::Action& Feature::Action::operator=(Action&&) noexcept = default;                       \
    Feature::Action::~Action() = default;                                                           \
    bool Feature::Action::operator==(const Action& other) const                                     \
    {                                                                                               \
        return static_cast<const Base&>(*this) == static_cast<const Base&>(other);                  \
    }                                                                                               \
    QString Feature::Action::debugDescription() const                                               \
    {                                                                                               \
        return ::arch::describe(static_cast<const Base&>(*this));                                   \
    }
