#pragma once

#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace quoril {

// Whether the device has a usable network path: a default route through a link that is up and is not the
// loopback. The production client watches the kernel's routing tables (netlink) from when it is made until
// its last copy goes; until its first reading it reports false.
struct ReachabilityClient {
    // The current answer; any thread.
    std::function<bool()> isConnected;
    // The latest answer at once, then one per change of links or routes (repeats included), delivered on the
    // shared queue "app.velmora.reachabilityclient.dispatchqueue". Never completes.
    AnyPublisher<bool, Never> isConnectedPublisher;

    static ReachabilityClient production();

    // Returns once the client reports connected; throws TimeoutError when that has not happened within
    // `timeout` seconds (no limit when absent), CancellationError when the waiting task is cancelled.
    Task<void> connected(std::optional<double> timeout, std::shared_ptr<Clock> clock = Clock::continuous()) const;
};

}  // namespace quoril
