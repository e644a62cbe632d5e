#pragma once

#include "HTTPClient/Delegate/DelegateEvent.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Completion.hpp"

#include <functional>

namespace quoril::HTTPClient {

// The two operations through which a delegate's events leave it.
struct HTTPClientSubject {
    std::function<AnyPublisher<DelegateEvent, Never>()> publisher;
    std::function<void(DelegateEvent)> send;

    // Over a new pass-through subject.
    static HTTPClientSubject make();
};

}  // namespace quoril::HTTPClient
