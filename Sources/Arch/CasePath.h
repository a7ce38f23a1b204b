#pragma once

#include <functional>
#include <type_traits>
#include <variant>

// Actions are std::variant of small case structs. A case that carries a child
// feature's action has one member named `action`:
//
//     struct Row { QString id; RowFeature::Action action; };   // via IdentifiedAction
//     struct Editor { EditorFeature::Action action; };
//
// `extract<Editor>(action)` gives a pointer to the child action or nullptr;
// `extract<Editor, EditorFeature::Save>(action)` goes two levels down.
// `embed<Editor>(childAction)` builds the parent action.

namespace arch {

template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// An action for one element of a collection, by the element's id.
template <typename Id, typename Action>
struct IdentifiedAction {
    Id id;
    Action action;
    bool operator==(const IdentifiedAction&) const = default;
};

template <typename T>
concept WrapsAction = requires(T t) { t.action; };

// Finds the case chain Case, Rest... inside a variant action.
template <typename Case, typename... Rest, typename V>
auto extract(const V& value)
{
    const Case* found = std::get_if<Case>(&value);
    if constexpr (sizeof...(Rest) == 0) {
        return found;
    } else {
        using Inner = std::remove_cvref_t<decltype(found->action)>;
        using Result = decltype(extract<Rest...>(std::declval<const Inner&>()));
        return found ? extract<Rest...>(found->action) : Result(nullptr);
    }
}

template <typename Case, typename V>
bool is(const V& value)
{
    return std::holds_alternative<Case>(value);
}

// Wraps a child action in a case struct: embed<Editor>(childAction) == Editor{childAction}.
template <typename Case, typename Child>
Case embed(Child child)
{
    Case c{};
    c.action = std::move(child);
    return c;
}

// The two directions between a parent action and a child action.
template <typename Parent, typename Child>
struct CasePath {
    std::function<const Child*(const Parent&)> extract;
    std::function<Parent(Child)> embed;
};

// The path through a wrapping case struct with an `action` member.
template <typename Parent, typename Case>
auto caseOf()
{
    using Child = std::remove_cvref_t<decltype(std::declval<Case>().action)>;
    return CasePath<Parent, Child>{
        [](const Parent& parent) -> const Child* {
            const Case* found = std::get_if<Case>(&parent);
            return found ? &found->action : nullptr;
        },
        [](Child child) -> Parent { return Parent(embed<Case>(std::move(child))); },
    };
}

} // namespace arch
