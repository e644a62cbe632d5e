#pragma once

#include "Platform/Reactive/Publisher.hpp"

namespace quoril {

// Sends no value; finishes at once unless made with completeImmediately false.
template <class OutputType, class FailureType = Never>
class Empty final : public Publisher<OutputType, FailureType> {
public:
    explicit Empty(bool completeImmediately = true) : completeImmediately_(completeImmediately) {}

    void receive(std::shared_ptr<Subscriber<OutputType, FailureType>> subscriber) override {
        subscriber->receiveSubscription(emptySubscription());
        if (completeImmediately_) subscriber->receiveCompletion(Completion<FailureType>::finished());
    }

private:
    bool completeImmediately_;
};

}  // namespace quoril
