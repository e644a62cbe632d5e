#pragma once

#include "CombineExtensions/Enumerated.hpp"
#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/CombineLatest.hpp"
#include "Platform/Reactive/CompactMap.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/HandleEvents.hpp"
#include "Synchronized/Lock.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace quoril::CombineExtensions {

namespace detail {

// What one subscription has let through or holds back; the completion hook and the selection step both
// change it, under its lock.
template <class Output>
class ThrottleWhileState {
public:
    // The selection step for the upstream value numbered index and the regulator's newest value.
    std::optional<Output> select(std::int64_t index, Output value, bool regulated, bool latest) {
        return lock_.locked([&]() -> std::optional<Output> {
            if (std::holds_alternative<Terminal>(state_)) return std::nullopt;
            if (!regulated) {
                std::optional<Output> sent;
                if (auto* throttling = std::get_if<Throttling>(&state_)) {
                    sent = latest ? std::move(value) : std::move(throttling->held);
                } else if (!std::holds_alternative<ThrottlingAndWaitingForOutput>(state_)) {
                    sent = std::move(value);
                }
                state_ = Publishing{index};
                return sent;
            }
            if (auto* publishing = std::get_if<Publishing>(&state_)) {
                if (publishing->index == index) {
                    state_ = ThrottlingAndWaitingForOutput{index};
                } else {
                    state_ = Throttling{std::move(value)};
                }
            } else if (auto* waiting = std::get_if<ThrottlingAndWaitingForOutput>(&state_)) {
                if (waiting->index != index) state_ = Throttling{std::move(value)};
            } else if (std::holds_alternative<Throttling>(state_)) {
                if (latest) state_ = Throttling{std::move(value)};
            } else {
                state_ = Throttling{std::move(value)};
            }
            return std::nullopt;
        });
    }

    void terminate() {
        lock_.locked([&] { state_ = Terminal{}; });
    }

private:
    struct Waiting {};
    struct Publishing {
        std::int64_t index;
    };
    struct Throttling {
        Output held;
    };
    struct ThrottlingAndWaitingForOutput {
        std::int64_t index;
    };
    struct Terminal {};

    Lock lock_;
    std::variant<Waiting, Publishing, Throttling, ThrottlingAndWaitingForOutput, Terminal> state_;
};

// The regulator's attachment to the subscription's own regulator subject.
class TokenHolder {
public:
    void hold(AnyCancellable token) {
        lock_.locked([&] { token_ = std::move(token); });
    }
    void cancel() {
        auto token = lock_.locked([&] { return std::exchange(token_, std::nullopt); });
        if (token) token->cancel();
    }

private:
    Lock lock_;
    std::optional<AnyCancellable> token_;
};

}  // namespace detail

namespace Publishers {

// Holds the upstream's values back while the regulator says true: see throttle(regulator, latest).
template <class Output, class Failure>
class ThrottleWhile final : public Publisher<Output, Failure> {
public:
    ThrottleWhile(AnyPublisher<Output, Failure> upstream, AnyPublisher<bool, Failure> regulator, bool latest)
        : upstream_(std::move(upstream)), regulator_(std::move(regulator)), latest_(latest) {}

    // Each subscriber gets its own state, regulator subject and attachment to the regulator, built from
    // numbering, a completion hook, combineLatest with the subject and a selection step.
    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        using Numbered = std::pair<std::int64_t, Output>;
        auto state = std::make_shared<detail::ThrottleWhileState<Output>>();
        auto regulatorSubject = CurrentValueSubject<bool, Failure>::make(false);
        auto holder = std::make_shared<detail::TokenHolder>();
        holder->hold(regulator_ | subscribe(regulatorSubject));

        auto numbered = upstream_ | enumerated(0);
        auto hooked =
            numbered |
            handleEvents<Numbered, Failure>(
                {.receiveCompletion = [state, regulatorSubject, holder](const Completion<Failure>& completion) {
                    state->terminate();
                    regulatorSubject->send(completion);
                    holder->cancel();
                }});
        // The selection step holds the token holder, so the regulator stays attached as long as the chain.
        auto selected =
            hooked | combineLatest(regulatorSubject) |
            compactMap([state, holder, latest = latest_](std::tuple<Numbered, bool> event) {
                auto& [numberedValue, regulated] = event;
                return state->select(numberedValue.first, std::move(numberedValue.second), regulated, latest);
            });
        selected.subscribe(std::move(subscriber));
    }

private:
    AnyPublisher<Output, Failure> upstream_;
    AnyPublisher<bool, Failure> regulator_;
    bool latest_;
};

}  // namespace Publishers

template <class Failure>
struct ThrottleWhileOperator {
    AnyPublisher<bool, Failure> regulator;
    bool latest;

    template <class Output>
    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        return std::make_shared<Publishers::ThrottleWhile<Output, Failure>>(std::move(upstream), regulator, latest);
    }
};

// `publisher | throttle(regulator, latest)`: values pass at once while the regulator's newest value is
// false (as it is before it says anything). While it is true they are held, at most one: the newest when
// latest, else the first; it is sent when the regulator turns false, and a hold during which nothing
// arrived sends nothing. Every false from the regulator sends the value in force again. A held value is
// dropped when the stream ends.
template <PublisherSource Regulator>
ThrottleWhileOperator<typename ErasedPublisherOf<Regulator>::Failure> throttle(Regulator&& regulator, bool latest) {
    return {eraseToAnyPublisher(std::forward<Regulator>(regulator)), latest};
}

}  // namespace quoril::CombineExtensions
