#pragma once

#include "Platform/Reactive/Publisher.hpp"

#include <exception>

namespace quoril {

// Fails at once with the given error.
template <class OutputType, class FailureType = std::exception_ptr>
class Fail final : public Publisher<OutputType, FailureType> {
public:
    explicit Fail(FailureType error) : error_(std::move(error)) {}

    void receive(std::shared_ptr<Subscriber<OutputType, FailureType>> subscriber) override {
        subscriber->receiveSubscription(emptySubscription());
        subscriber->receiveCompletion(Completion<FailureType>::failure(error_));
    }

private:
    FailureType error_;
};

}  // namespace quoril
