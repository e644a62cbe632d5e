#pragma once

#include "Platform/Reactive/Completion.hpp"
#include "Platform/Reactive/Demand.hpp"

#include <exception>
#include <memory>

namespace quoril {

// Something that can be cancelled: subscriptions, subscription tokens, scheduled work.
class Cancellable {
public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
};

// The link from a publisher to one subscriber. A subscriber may call request or cancel from any thread,
// including from inside its own receive calls.
class Subscription : public Cancellable {
public:
    virtual void request(Demand demand) = 0;
};

// The receiving end. The contract every publisher keeps: the subscription arrives first; calls into one
// subscriber never overlap; a value is sent only against demand; at most one completion, and nothing
// after the completion or after cancel. The demand returned from receive is added to the outstanding demand.
// A receive that throws fails its subscription: the publisher that delivered the value logs the error,
// cancels that subscription (and whatever it holds upstream) and sends that subscriber nothing more; the
// sender and the other subscribers go on. An error thrown from receiveCompletion is logged and dropped.
template <class Input, class Failure>
class Subscriber {
public:
    virtual ~Subscriber() = default;
    virtual void receiveSubscription(std::shared_ptr<Subscription> subscription) = 0;
    virtual Demand receive(Input value) = 0;
    virtual void receiveCompletion(Completion<Failure> completion) = 0;
};

template <class OutputType, class FailureType>
class Publisher {
public:
    using Output = OutputType;
    using Failure = FailureType;

    virtual ~Publisher() = default;
    // Attaches the subscriber: it receives its subscription before or after this returns, exactly once.
    virtual void receive(std::shared_ptr<Subscriber<Output, Failure>> subscriber) = 0;
};

// A subscription with nothing behind it, handed to subscribers that are completed at once.
std::shared_ptr<Subscription> emptySubscription();

namespace detail {
// Logs the error a subscriber threw from a receive call; the caller then cancels its subscription.
void reportReceiveFailure(std::exception_ptr error) noexcept;
}  // namespace detail

}  // namespace quoril
