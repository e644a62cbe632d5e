#pragma once

#include "Platform/Reactive/AnyCancellable.hpp"

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace quoril::CombineExtensions {

// Anything with a cancel operation: a token, or a shared cancellable object (a subscription, a sink).
template <class C>
concept CancellableValue = std::copy_constructible<C> &&(
    requires(const C& value) { value.cancel(); } || requires(const C& value) { value->cancel(); });

namespace detail {

template <CancellableValue C>
void cancelValue(const C& value) {
    if constexpr (requires { value.cancel(); }) {
        value.cancel();
    } else {
        if (value) value->cancel();
    }
}

// A new token that holds the value and cancels it when cancelled or released: dropping the token ends the
// value even where someone else still holds it.
template <CancellableValue C>
AnyCancellable wrapCancellable(C value) {
    return AnyCancellable([value = std::move(value)] { cancelValue(value); });
}

}  // namespace detail

// A new token holding the value; cancelling or releasing it cancels the value and then runs the handler,
// both exactly once.
template <CancellableValue C>
AnyCancellable onCancel(C value, std::function<void()> handler) {
    return AnyCancellable([value = std::move(value), handler = std::move(handler)] {
        detail::cancelValue(value);
        if (handler) handler();
    });
}

}  // namespace quoril::CombineExtensions
