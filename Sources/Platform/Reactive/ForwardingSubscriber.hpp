#pragma once

#include "Platform/Reactive/Publisher.hpp"

#include <memory>
#include <utility>

namespace quoril {

// The upstream side of an operator that only transforms or drops values: it hands the upstream's own
// subscription to the downstream, so requests and cancels go straight upstream and no lock sits on
// the path. An operator derives from it and overrides receive(); a value it drops returns
// Demand::max(1), which asks the upstream for one more in its place.
template <class Input, class InputFailure, class Output, class OutputFailure = InputFailure>
class ForwardingSubscriber : public Subscriber<Input, InputFailure> {
public:
    explicit ForwardingSubscriber(std::shared_ptr<Subscriber<Output, OutputFailure>> downstream)
        : downstream_(std::move(downstream)) {}

    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        downstream_->receiveSubscription(std::move(subscription));
    }
    void receiveCompletion(Completion<InputFailure> completion) override {
        downstream_->receiveCompletion(withFailureType<OutputFailure>(std::move(completion)));
    }

protected:
    std::shared_ptr<Subscriber<Output, OutputFailure>> downstream_;
};

}  // namespace quoril
