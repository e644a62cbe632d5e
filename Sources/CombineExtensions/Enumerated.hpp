#pragma once

#include "Platform/Reactive/Operator.hpp"
#include "Synchronized/Lock.hpp"

#include <cstdint>
#include <memory>
#include <utility>

namespace quoril::CombineExtensions {

namespace detail {

template <class Input, class Failure>
class EnumeratedSubscriber final : public ForwardingSubscriber<Input, Failure, std::pair<std::int64_t, Input>> {
public:
    EnumeratedSubscriber(std::shared_ptr<Subscriber<std::pair<std::int64_t, Input>, Failure>> downstream,
                         std::int64_t startIndex)
        : ForwardingSubscriber<Input, Failure, std::pair<std::int64_t, Input>>(std::move(downstream)),
          next_(startIndex) {}

    Demand receive(Input value) override {
        const auto index = lock_.locked([this] { return next_++; });
        return this->downstream_->receive({index, std::move(value)});
    }

private:
    Lock lock_;
    std::int64_t next_;
};

}  // namespace detail

struct EnumeratedOperator {
    std::int64_t startIndex;

    template <class Input, class Failure>
    AnyPublisher<std::pair<std::int64_t, Input>, Failure> operator()(AnyPublisher<Input, Failure> upstream) const {
        return makeOperator<std::pair<std::int64_t, Input>, Failure>(std::move(upstream), [startIndex = startIndex](
                                                                                              auto downstream) {
            return std::make_shared<detail::EnumeratedSubscriber<Input, Failure>>(std::move(downstream), startIndex);
        });
    }
};

// Pairs each value with a running index, counted from startIndex anew for each subscription.
inline EnumeratedOperator enumerated(std::int64_t startIndex) {
    return {startIndex};
}

}  // namespace quoril::CombineExtensions
