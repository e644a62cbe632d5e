#include "CombineExtensions/TestScheduler.hpp"

#include <algorithm>
#include <chrono>

namespace quoril::CombineExtensions {

std::shared_ptr<TestScheduler> TestScheduler::make(Time now) {
    return std::shared_ptr<TestScheduler>(new TestScheduler(now));
}

std::shared_ptr<TestScheduler> TestScheduler::dispatchQueueTest() {
    return make(Time(std::chrono::nanoseconds(1)));
}

std::shared_ptr<TestScheduler> TestScheduler::operationQueueTest() {
    return make(Time());
}

std::shared_ptr<TestScheduler> TestScheduler::runLoopTest() {
    return make(Time());
}

void TestScheduler::schedule(Action action) {
    enqueue(++lastSequence_, now_, std::move(action));
}

void TestScheduler::schedule(Time date, Stride, Action action) {
    enqueue(++lastSequence_, date, std::move(action));
}

AnyCancellable TestScheduler::schedule(Time date, Stride interval, Stride, Action action) {
    const auto sequence = ++lastSequence_;
    repeat(sequence, date, interval, std::move(action));
    return AnyCancellable([weak = weak_from_this(), sequence] {
        if (auto self = weak.lock()) self->removeSequence(sequence);
    });
}

void TestScheduler::repeat(std::uint64_t sequence, Time date, Stride interval, Action action) {
    enqueue(sequence, date, [weak = weak_from_this(), sequence, date, interval, action] {
        if (interval > Stride::zero()) {
            if (auto self = weak.lock()) self->repeat(sequence, Scheduler::advanced(date, interval), interval, action);
        }
        action();
    });
}

void TestScheduler::enqueue(std::uint64_t sequence, Time date, Action action) {
    scheduled_.push_back(Entry{sequence, date, std::move(action)});
}

void TestScheduler::removeSequence(std::uint64_t sequence) {
    std::erase_if(scheduled_, [sequence](const Entry& entry) { return entry.sequence == sequence; });
}

void TestScheduler::advance(Stride stride) {
    const auto target = Scheduler::advanced(now_, stride);
    while (now_ <= target) {
        std::sort(scheduled_.begin(), scheduled_.end(), [](const Entry& a, const Entry& b) {
            return a.date != b.date ? a.date < b.date : a.sequence < b.sequence;
        });
        if (scheduled_.empty() || scheduled_.front().date > target) {
            now_ = target;
            return;
        }
        const auto date = scheduled_.front().date;
        now_ = date;
        // Entries the actions add wait for the next pass, which sorts them in.
        while (!scheduled_.empty() && scheduled_.front().date == date) {
            auto action = std::move(scheduled_.front().action);
            scheduled_.erase(scheduled_.begin());
            action();
        }
    }
    // Only an action that advanced this scheduler past the target gets here; its time stands.
}

void TestScheduler::run() {
    while (!scheduled_.empty()) advance(std::max(scheduled_.front().date - now_, Stride::zero()));
}

}  // namespace quoril::CombineExtensions
