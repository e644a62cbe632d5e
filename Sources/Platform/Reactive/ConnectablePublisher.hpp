#pragma once

#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/Publisher.hpp"

namespace quoril {

// A publisher that produces nothing until connect() is called. Cancelling or releasing the returned
// token disconnects.
template <class OutputType, class FailureType>
class ConnectablePublisher : public Publisher<OutputType, FailureType> {
public:
    virtual AnyCancellable connect() = 0;
};

}  // namespace quoril
