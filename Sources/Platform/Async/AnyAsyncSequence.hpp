#pragma once

#include "Platform/Async/Task.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace quoril {

namespace detail {

template <typename Awaitable>
struct AwaitResult {
    using Type = decltype(std::declval<Awaitable&>().await_resume());
};
template <typename T>
struct AwaitResult<Task<T>> {
    using Type = T;
};

}  // namespace detail

// Any iterator whose co_await next() gives std::optional<T> (empty at the end) or throws.
template <typename T>
class AnyAsyncIterator {
public:
    template <typename Base>
    explicit AnyAsyncIterator(Base base)
        : next_([cell = std::make_shared<Base>(std::move(base))] { return nextOf(cell); }) {}

    // co_await iterator.next(). Copies of one iterator advance the same wrapped iterator.
    Task<std::optional<T>> next() const { return next_(); }

private:
    template <typename Base>
    static Task<std::optional<T>> nextOf(std::shared_ptr<Base> cell) {
        std::optional<T> value = co_await cell->next();
        co_return value;
    }

    std::function<Task<std::optional<T>>()> next_;
};

// Any sequence whose makeAsyncIterator() gives such an iterator; each iteration starts afresh, exactly as
// the wrapped sequence would.
template <typename T>
class AnyAsyncSequence {
public:
    template <typename Sequence>
    explicit AnyAsyncSequence(Sequence sequence)
        : makeIterator_(
              [sequence = std::move(sequence)] { return AnyAsyncIterator<T>(sequence.makeAsyncIterator()); }) {}

    AnyAsyncIterator<T> makeAsyncIterator() const { return makeIterator_(); }

private:
    std::function<AnyAsyncIterator<T>()> makeIterator_;
};

// Erases the type of an asynchronous sequence; its element type is what its iterator yields.
template <typename Sequence>
auto eraseToAnyAsyncSequence(Sequence sequence) {
    using Iterator = decltype(sequence.makeAsyncIterator());
    using Element = typename detail::AwaitResult<decltype(std::declval<Iterator&>().next())>::Type::value_type;
    return AnyAsyncSequence<Element>(std::move(sequence));
}

}  // namespace quoril
