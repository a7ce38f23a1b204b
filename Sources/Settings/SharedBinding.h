#pragma once

#include "Arch/Binding.h"
#include "Arch/Shared.h"

#include <QString>

namespace settings {

// A binding action that writes through a shared field of the state (a user
// default), so every holder of the key sees the new value; replacing the field
// itself would detach this state from the key.
template <typename State, typename T>
arch::BindingAction<State> sharedBinding(const QString& path, arch::Shared<T> State::*member, T value)
{
    struct Writer {
        const arch::Shared<T>& shared;
        void operator=(const T& newValue) const { shared.set(newValue); }
    };
    return arch::BindingAction<State>::make(
        path, [member](State& state) { return Writer{state.*member}; }, std::move(value));
}

} // namespace settings
