#pragma once

#include "Platform/Reactive/Scheduler.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace quoril::CombineExtensions {

// A scheduler whose clock moves only when its owner advances it: scheduled actions wait in a queue and
// run on the caller's thread, in time order (at equal times in the order they were scheduled), inside
// advance() and run(). Nothing runs by itself. Not synchronised: use it from one thread.
class TestScheduler final : public Scheduler, public std::enable_shared_from_this<TestScheduler> {
public:
    static std::shared_ptr<TestScheduler> make(Time now);
    // In place of a dispatch queue (the monotonic clock): starts at 1 ns (not 0).
    static std::shared_ptr<TestScheduler> dispatchQueueTest();
    // In place of an operation queue or a run loop (wall-clock time): starts at the clock's zero, read as
    // 1970-01-01 00:00:00 UTC.
    static std::shared_ptr<TestScheduler> operationQueueTest();
    static std::shared_ptr<TestScheduler> runLoopTest();

    TestScheduler(const TestScheduler&) = delete;
    TestScheduler& operator=(const TestScheduler&) = delete;

    Time now() const override { return now_; }
    Stride minimumTolerance() const override { return Stride::zero(); }
    void schedule(Action action) override;
    void schedule(Time date, Stride tolerance, Action action) override;
    // Each occurrence is dated from the previous one's date, not from now. An interval that is not positive
    // gives a single occurrence, since repeating it would never let an advance end.
    AnyCancellable schedule(Time date, Stride interval, Stride tolerance, Action action) override;

    // Moves the clock forward by the stride, running what falls due; each action runs with now() at its own
    // date. A negative stride runs nothing.
    void advance(Stride stride);
    // Advances until nothing is queued; an entry dated before now() runs at once. Does not end while a
    // repeating schedule is in force.
    void run();

private:
    explicit TestScheduler(Time now) : now_(now) {}

    struct Entry {
        std::uint64_t sequence;
        Time date;
        Action action;
    };

    void enqueue(std::uint64_t sequence, Time date, Action action);
    // Queues the occurrence of a repeating schedule at date; it queues its successor before running.
    void repeat(std::uint64_t sequence, Time date, Stride interval, Action action);
    void removeSequence(std::uint64_t sequence);

    std::uint64_t lastSequence_ = 0;
    Time now_;
    std::vector<Entry> scheduled_;
};

}  // namespace quoril::CombineExtensions
