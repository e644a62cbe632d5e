#pragma once

#include "Platform/Reactive/Autoconnect.hpp"
#include "Platform/Reactive/Multicast.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"

namespace quoril {

struct ShareOperator {
    template <class Output, class Failure>
    AnyPublisher<Output, Failure> operator()(AnyPublisher<Output, Failure> upstream) const {
        return upstream | multicast(PassthroughSubject<Output, Failure>::make()) | autoconnect();
    }
};

// One upstream subscription shared by all subscribers, through a pass-through subject: made on the
// first subscriber, ended when every subscriber has cancelled. After the upstream completes, a new
// subscriber receives the completion; the upstream is not subscribed again.
inline ShareOperator share() {
    return {};
}

}  // namespace quoril
