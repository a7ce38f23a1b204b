#pragma once

#include "Arch/Dependencies.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

// Runs a task to its end on a nested event loop and returns its result or
// rethrows its error (QCoro::waitFor alone would wait forever on an error).
// The task starts in the caller's scope; the loop runs with none, so a read
// after an await is reported.
namespace detail {
template <typename T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> captured(QCoro::Task<T> task)
{
    try {
        co_return std::pair<std::optional<T>, std::exception_ptr>{co_await std::move(task), nullptr};
    } catch (...) {
        co_return std::pair<std::optional<T>, std::exception_ptr>{std::nullopt, std::current_exception()};
    }
}

struct Outcome {
    std::exception_ptr error;
};

inline QCoro::Task<Outcome> capturedVoid(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
        co_return Outcome{};
    } catch (...) {
        co_return Outcome{std::current_exception()};
    }
}
} // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    auto running = detail::captured(std::move(task));
    const arch::NoDependencyScope unscoped;
    auto [value, error] = QCoro::waitFor(std::move(running));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void awaitTask(QCoro::Task<void> task)
{
    auto running = detail::capturedVoid(std::move(task));
    const arch::NoDependencyScope unscoped;
    if (auto outcome = QCoro::waitFor(std::move(running)); outcome.error)
        std::rethrow_exception(outcome.error);
}
