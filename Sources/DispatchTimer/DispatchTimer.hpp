#pragma once

#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Executor.hpp"
#include "Synchronized/Lock.hpp"
#include "Synchronized/Locked.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quoril {

// A length of time in whole units, or never.
struct DispatchTimeInterval {
    enum class Unit { seconds, milliseconds, microseconds, nanoseconds, never };
    Unit unit = Unit::never;
    std::int64_t count = 0;

    static DispatchTimeInterval seconds(std::int64_t n) { return {Unit::seconds, n}; }
    static DispatchTimeInterval milliseconds(std::int64_t n) { return {Unit::milliseconds, n}; }
    static DispatchTimeInterval microseconds(std::int64_t n) { return {Unit::microseconds, n}; }
    static DispatchTimeInterval nanoseconds(std::int64_t n) { return {Unit::nanoseconds, n}; }
    static DispatchTimeInterval never() { return {}; }

    // The length; nothing for never, or for a length past what nanoseconds can count.
    std::optional<Clock::Duration> duration() const;
    bool operator==(const DispatchTimeInterval&) const = default;
};

using DispatchTime = Clock::Instant;

// Runs a block once at a deadline, or repeatedly at a fixed interval, on an executor (the global pool by
// default). Armed when made; releasing the last reference stops it, as invalidate() does. Firings of one
// timer never overlap: missed firings of a repeating timer are run once, not caught up one by one.
class DispatchTimer : public std::enable_shared_from_this<DispatchTimer> {
    struct Passkey {};

public:
    using Block = std::function<void()>;

    // First firing `interval` from now, then every `interval` when repeating.
    static std::shared_ptr<DispatchTimer> make(DispatchTimeInterval interval, bool repeat, Block block,
                                               std::shared_ptr<Clock> clock = Clock::continuous(),
                                               std::shared_ptr<Executor> executor = globalPool());
    // One firing at the deadline (at once when it has passed).
    static std::shared_ptr<DispatchTimer> make(DispatchTime deadline, Block block,
                                               std::shared_ptr<Clock> clock = Clock::continuous(),
                                               std::shared_ptr<Executor> executor = globalPool());

    DispatchTimer(Passkey, Block block, bool isRepeating, Clock::Duration interval, DispatchTime deadline,
                  std::shared_ptr<Clock> clock, std::shared_ptr<Executor> executor);
    ~DispatchTimer();
    DispatchTimer(const DispatchTimer&) = delete;
    DispatchTimer& operator=(const DispatchTimer&) = delete;

    // No firing starts after this returns; one already running finishes.
    void invalidate();
    // The next firing's deadline as last computed: after each firing of a repeating timer, the moment the
    // block returned plus the interval.
    DispatchTime nextDeadline() const;
    bool isRepeating() const { return isRepeating_; }

    // The timing tolerance that goes with an interval: about a tenth of it in the next finer unit (whole
    // nanoseconds stay at 0); never below one unit or for never. Informational: this timer fires at its
    // deadline.
    static DispatchTimeInterval leeway(DispatchTimeInterval interval);

private:
    void schedule(DispatchTime deadline);
    void fire();

    const Block block_;
    const bool isRepeating_;
    const Clock::Duration interval_;  // between firings of a repeating timer
    Locked<DispatchTime> nextDeadline_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<Executor> executor_;

    Lock lock_;  // guards the fields below
    TimerToken token_;
    DispatchTime scheduled_;
    bool cancelled_ = false;
};

}  // namespace quoril
