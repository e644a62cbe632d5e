#pragma once

#include "Platform/Async/Clock.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace quoril {

// A clock that moves only when told to, so tests of anything that waits run without waiting.
// Advancing posts the work of every timer that falls due, in deadline order (ties in scheduling order).
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Instant start = Instant{});

    Instant now() const override;
    TimerToken schedule(Instant deadline, std::shared_ptr<Executor> executor, Executor::Work work) override;

    void advance(Duration duration);
    void advanceTo(Instant instant);
    // Timers scheduled and neither fired nor cancelled.
    std::size_t pendingCount() const;
    // The earliest deadline among those timers, so a test can tell which one is waiting.
    std::optional<Instant> nextDeadline() const;
    // Waits (really) until at least `count` timers are pending, for a handoff from another thread;
    // false when that did not happen within the limit.
    bool waitForPending(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    struct Core;  // shared with the clock's timer tokens

private:
    std::shared_ptr<Core> core_;
};

}  // namespace quoril
