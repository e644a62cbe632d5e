#pragma once

#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Synchronized/RecursiveLock.hpp"

#include <memory>
#include <variant>
#include <vector>

namespace quoril::CombineExtensions {

// A pass-through subject that keeps what is sent to it, values and a completion, until its first
// subscriber attaches, and replays it to that subscriber (within its demand at that moment) before the
// attach returns. From then on it only passes values through.
//
// Every operation holds the recursive lock for its whole run, deliveries included, so all delivery happens
// under the lock on the calling thread, and a subscriber may send or subscribe from inside a delivery.
template <class Output, class Failure = std::exception_ptr>
class BufferPassthroughSubject final : public Subject<Output, Failure> {
public:
    static std::shared_ptr<BufferPassthroughSubject> make() {
        return std::shared_ptr<BufferPassthroughSubject>(new BufferPassthroughSubject());
    }

    void send(Output value) override {
        lock_.locked([&] {
            if (auto* buffering = std::get_if<Buffering>(&state_)) {
                buffering->values.push_back(std::move(value));
            } else if (std::holds_alternative<PassingThrough>(state_)) {
                subject_->send(std::move(value));
            }
        });
    }

    void send(Completion<Failure> completion) override {
        lock_.locked([&] {
            if (auto* buffering = std::get_if<Buffering>(&state_)) {
                state_ = BufferingAfterCompletion{std::move(buffering->values), std::move(completion)};
            } else if (std::holds_alternative<PassingThrough>(state_)) {
                state_ = Completed{};
                subject_->send(std::move(completion));
            }
            // Otherwise the first completion stands.
        });
    }

    void send(std::shared_ptr<Subscription> subscription) override {
        lock_.locked([&] { subject_->send(std::move(subscription)); });
    }

    void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) override {
        lock_.locked([&] {
            subject_->receive(std::move(subscriber));
            replayKept();
        });
    }

private:
    BufferPassthroughSubject() = default;

    struct Buffering {
        std::vector<Output> values;
    };
    struct BufferingAfterCompletion {
        std::vector<Output> values;
        Completion<Failure> completion;
    };
    struct PassingThrough {};
    struct Completed {};

    // Sends what is kept through the inner subject, then passes through. The state is read again after each
    // round, so that what a subscriber sends from inside the replay is kept and sent after the older values
    // rather than lost.
    void replayKept() {
        for (;;) {
            if (auto* buffering = std::get_if<Buffering>(&state_)) {
                if (buffering->values.empty()) {
                    state_ = PassingThrough{};
                    return;
                }
                auto values = std::move(buffering->values);
                buffering->values.clear();
                for (auto& value : values) subject_->send(std::move(value));
            } else if (auto* held = std::get_if<BufferingAfterCompletion>(&state_)) {
                auto values = std::move(held->values);
                auto completion = std::move(held->completion);
                state_ = Completed{};
                for (auto& value : values) subject_->send(std::move(value));
                subject_->send(std::move(completion));
                return;
            } else {
                return;
            }
        }
    }

    const std::shared_ptr<PassthroughSubject<Output, Failure>> subject_ = PassthroughSubject<Output, Failure>::make();
    RecursiveLock lock_;
    std::variant<Buffering, BufferingAfterCompletion, PassingThrough, Completed> state_;
};

}  // namespace quoril::CombineExtensions
