#pragma once

#include "Platform/Reactive/Operator.hpp"

#include <cstdint>

namespace quoril {

namespace detail {

template <class Input, class Failure>
class DropFirstSubscriber final : public ForwardingSubscriber<Input, Failure, Input> {
public:
    DropFirstSubscriber(std::shared_ptr<Subscriber<Input, Failure>> downstream, std::uint64_t count)
        : ForwardingSubscriber<Input, Failure, Input>(std::move(downstream)), remaining_(count) {}
    Demand receive(Input value) override {
        if (remaining_ > 0) {
            --remaining_;
            return Demand::max(1);
        }
        return this->downstream_->receive(std::move(value));
    }

private:
    std::uint64_t remaining_;
};

}  // namespace detail

struct DropFirstOperator {
    std::uint64_t count;

    template <class Input, class Failure>
    AnyPublisher<Input, Failure> operator()(AnyPublisher<Input, Failure> upstream) const {
        return makeOperator<Input, Failure>(std::move(upstream), [count = count](auto downstream) {
            return std::make_shared<detail::DropFirstSubscriber<Input, Failure>>(std::move(downstream), count);
        });
    }
};

// Drops the first count values of each subscription; they use none of the demand.
inline DropFirstOperator dropFirst(std::uint64_t count = 1) {
    return {count};
}

}  // namespace quoril
