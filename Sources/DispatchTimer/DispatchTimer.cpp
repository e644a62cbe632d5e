#include "DispatchTimer/DispatchTimer.hpp"

#include <cmath>
#include <limits>

namespace quoril {

namespace {

std::optional<std::int64_t> times1000(std::int64_t n) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(n, std::int64_t{1000}, &product)) return std::nullopt;
    return product;
}

// A tenth of n × 1000, to the nearest whole number (halves away from zero).
std::optional<std::int64_t> tenthOfThousandfold(std::int64_t n) {
    auto product = times1000(n);
    if (!product) return std::nullopt;
    return std::llround(static_cast<double>(*product) * 0.1);
}

}  // namespace

std::optional<Clock::Duration> DispatchTimeInterval::duration() const {
    std::int64_t nanoseconds = 0;
    std::int64_t scale = 1;
    switch (unit) {
        case Unit::seconds: scale = 1'000'000'000; break;
        case Unit::milliseconds: scale = 1'000'000; break;
        case Unit::microseconds: scale = 1'000; break;
        case Unit::nanoseconds: scale = 1; break;
        case Unit::never: return std::nullopt;
    }
    if (__builtin_mul_overflow(count, scale, &nanoseconds)) return std::nullopt;
    return Clock::Duration(nanoseconds);
}

DispatchTimeInterval DispatchTimer::leeway(DispatchTimeInterval interval) {
    if (interval.unit == DispatchTimeInterval::Unit::never || interval.count < 1) return DispatchTimeInterval::never();
    if (interval.unit == DispatchTimeInterval::Unit::nanoseconds) return DispatchTimeInterval::nanoseconds(0);
    // Past the range of the arithmetic there is no tolerance to give.
    auto tenth = tenthOfThousandfold(interval.count);
    if (!tenth) return DispatchTimeInterval::never();
    switch (interval.unit) {
        case DispatchTimeInterval::Unit::seconds: return DispatchTimeInterval::milliseconds(*tenth);
        case DispatchTimeInterval::Unit::milliseconds: return DispatchTimeInterval::microseconds(*tenth);
        default: return DispatchTimeInterval::nanoseconds(*tenth);
    }
}

std::shared_ptr<DispatchTimer> DispatchTimer::make(DispatchTimeInterval interval, bool repeat, Block block,
                                                   std::shared_ptr<Clock> clock, std::shared_ptr<Executor> executor) {
    // A never interval never fires.
    auto length = interval.duration();
    DispatchTime deadline = length ? clock->now() + *length : DispatchTime::max();
    auto timer =
        std::make_shared<DispatchTimer>(Passkey{}, std::move(block), repeat, length.value_or(Clock::Duration::zero()),
                                        deadline, std::move(clock), std::move(executor));
    if (length) {
        timer->lock_.locked([&] { timer->schedule(deadline); });
    }
    return timer;
}

std::shared_ptr<DispatchTimer> DispatchTimer::make(DispatchTime deadline, Block block, std::shared_ptr<Clock> clock,
                                                   std::shared_ptr<Executor> executor) {
    auto timer = std::make_shared<DispatchTimer>(Passkey{}, std::move(block), false, Clock::Duration::zero(), deadline,
                                                 std::move(clock), std::move(executor));
    timer->lock_.locked([&] { timer->schedule(deadline); });
    return timer;
}

DispatchTimer::DispatchTimer(Passkey, Block block, bool isRepeating, Clock::Duration interval, DispatchTime deadline,
                             std::shared_ptr<Clock> clock, std::shared_ptr<Executor> executor)
    : block_(std::move(block)),
      isRepeating_(isRepeating),
      interval_(interval),
      nextDeadline_(deadline),
      clock_(std::move(clock)),
      executor_(std::move(executor)),
      scheduled_(deadline) {}

DispatchTimer::~DispatchTimer() {
    invalidate();
}

void DispatchTimer::invalidate() {
    lock_.locked([this] {
        cancelled_ = true;
        token_.cancel();
    });
}

DispatchTime DispatchTimer::nextDeadline() const {
    return nextDeadline_.access([](const DispatchTime& deadline) { return deadline; });
}

// Called with lock_ held.
void DispatchTimer::schedule(DispatchTime deadline) {
    scheduled_ = deadline;
    token_ = clock_->schedule(deadline, executor_, [weak = weak_from_this()] {
        if (auto timer = weak.lock()) timer->fire();
    });
}

void DispatchTimer::fire() {
    bool cancelled = lock_.locked([this] { return cancelled_; });
    if (cancelled) return;
    block_();
    if (!isRepeating_) {
        invalidate();
        return;
    }
    DispatchTime now = clock_->now();
    nextDeadline_.access([&](DispatchTime& deadline) { deadline = now + interval_; });
    lock_.locked([&] {
        if (cancelled_) return;
        // The next slot of the fixed rate that is still ahead; slots missed while the block ran are dropped.
        DispatchTime next = scheduled_ + interval_;
        if (next <= now && interval_ > Clock::Duration::zero()) next += ((now - next) / interval_ + 1) * interval_;
        schedule(next);
    });
}

}  // namespace quoril
