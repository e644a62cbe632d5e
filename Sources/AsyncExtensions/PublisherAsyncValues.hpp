#pragma once

#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Synchronized/Locked.hpp"

#include <exception>
#include <memory>
#include <type_traits>

namespace quoril::AsyncExtensions {

// A publisher's values as an asynchronous stream: a stream that cannot throw for a publisher that cannot
// fail, otherwise one that throws the publisher's failure after the values it buffered.
template <class Output, class Failure>
using PublisherAsyncStream =
    std::conditional_t<std::is_same_v<Failure, Never>, AsyncStream<Output>, AsyncThrowingStream<Output>>;

namespace detail {

// The subscription of one stream: kept while the stream runs, cancelled when either side ends.
class AsyncValuesBridge {
public:
    // Keeps the subscription, unless the stream ended while it was being made; then releasing it ends it.
    void keep(AnyCancellable subscription) {
        state_.access([&](State& state) {
            if (state.phase != Phase::waiting) return;
            state.phase = Phase::running;
            state.subscription = std::move(subscription);
        });
    }

    void terminate() {
        AnyCancellable released;  // after the lock
        state_.access([&](State& state) {
            if (state.phase == Phase::running) {
                state.subscription.cancel();
                released = std::move(state.subscription);
            }
            state.phase = Phase::terminal;
        });
    }

private:
    enum class Phase { waiting, running, terminal };
    struct State {
        Phase phase = Phase::waiting;
        AnyCancellable subscription;
    };
    Locked<State> state_{State{}};
};

inline std::exception_ptr asError(std::exception_ptr error) {
    return error;
}
template <class Failure>
std::exception_ptr asError(Failure failure) {
    return std::make_exception_ptr(std::move(failure));
}

template <AsyncStreamBufferingPolicy policy>
struct AsyncValuesOperator {
    template <class Output, class Failure>
    PublisherAsyncStream<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        using Stream = PublisherAsyncStream<Output, Failure>;
        using Continuation = typename Stream::Continuation;
        auto bridge = std::make_shared<AsyncValuesBridge>();
        return Stream(policy, [&upstream, &bridge](Continuation continuation) {
            continuation.setOnTermination([bridge](AsyncStreamTermination) { bridge->terminate(); });
            auto onCompletion = [continuation, bridge]([[maybe_unused]] Completion<Failure> completion) {
                if constexpr (std::is_same_v<Failure, Never>) {
                    continuation.finish();
                } else if (completion.error) {
                    continuation.finish(asError(std::move(*completion.error)));
                } else {
                    continuation.finish();
                }
                bridge->terminate();
            };
            auto onValue = [continuation](Output value) { continuation.yield(std::move(value)); };
            auto subscription = upstream | sink(std::move(onCompletion), std::move(onValue));
            bridge->keep(std::move(subscription));
        });
    }
};

}  // namespace detail

// `publisher | asyncValues()`: subscribes at once; the stream keeps only the newest value not yet taken,
// for state whose consumer only wants the latest. The subscription ends when the stream ends, or when its
// consumer is cancelled or lets go of it.
inline detail::AsyncValuesOperator<AsyncStreamBufferingPolicy::bufferingNewest1> asyncValues() {
    return {};
}
// As asyncValues, keeping every value until taken, for events none of which may be lost.
inline detail::AsyncValuesOperator<AsyncStreamBufferingPolicy::unbounded> allAsyncValues() {
    return {};
}
inline detail::AsyncValuesOperator<AsyncStreamBufferingPolicy::unbounded> allValues() {
    return {};
}

}  // namespace quoril::AsyncExtensions
