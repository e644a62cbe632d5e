#pragma once

#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/ForwardingSubscriber.hpp"

#include <cstdint>
#include <utility>

namespace quoril::CombineExtensions {

namespace detail {

template <class Output, class Failure>
class EnumeratedPublisher final : public Publisher<std::pair<std::int64_t, Output>, Failure> {
public:
    using Pair = std::pair<std::int64_t, Output>;

    EnumeratedPublisher(AnyPublisher<Output, Failure> upstream, std::int64_t startIndex)
        : upstream_(std::move(upstream)), startIndex_(startIndex) {}

    void receive(std::shared_ptr<Subscriber<Pair, Failure>> subscriber) override {
        upstream_.subscribe(std::make_shared<Inner>(std::move(subscriber), startIndex_));
    }

private:
    // Values reach one subscriber one at a time, so the running index needs no lock.
    class Inner final : public ForwardingSubscriber<Output, Failure, Pair, Failure> {
    public:
        Inner(std::shared_ptr<Subscriber<Pair, Failure>> downstream, std::int64_t startIndex)
            : ForwardingSubscriber<Output, Failure, Pair, Failure>(std::move(downstream)), next_(startIndex) {}
        Demand receive(Output value) override { return this->downstream_->receive(Pair{next_++, std::move(value)}); }

    private:
        std::int64_t next_;
    };

    AnyPublisher<Output, Failure> upstream_;
    std::int64_t startIndex_;
};

}  // namespace detail

struct EnumeratedOperator {
    std::int64_t startIndex;

    template <class Output, class Failure>
    AnyPublisher<std::pair<std::int64_t, Output>, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        return AnyPublisher<std::pair<std::int64_t, Output>, Failure>(
            std::make_shared<detail::EnumeratedPublisher<Output, Failure>>(std::move(upstream), startIndex));
    }
};

// Pairs each value with a running index that starts at startIndex; demand and completion pass unchanged.
inline EnumeratedOperator enumerated(std::int64_t startIndex = 0) {
    return {startIndex};
}

}  // namespace quoril::CombineExtensions
