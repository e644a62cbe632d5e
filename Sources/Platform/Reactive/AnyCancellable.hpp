#pragma once

#include "Platform/Reactive/Publisher.hpp"

#include <cstddef>
#include <functional>
#include <memory>

namespace quoril {

// The subscription token: copies share one cancel action, which runs at most once, either on cancel()
// or by itself when the last copy of an uncancelled token is released. Equal only to its own copies.
class AnyCancellable {
public:
    AnyCancellable() = default;
    explicit AnyCancellable(std::function<void()> cancel);
    explicit AnyCancellable(std::shared_ptr<Cancellable> cancellable);

    void cancel() const;

    friend bool operator==(const AnyCancellable&, const AnyCancellable&) = default;
    std::size_t hash() const { return std::hash<const void*>{}(state_.get()); }

private:
    class State;
    std::shared_ptr<State> state_;
};

}  // namespace quoril

template <>
struct std::hash<quoril::AnyCancellable> {
    std::size_t operator()(const quoril::AnyCancellable& token) const { return token.hash(); }
};
