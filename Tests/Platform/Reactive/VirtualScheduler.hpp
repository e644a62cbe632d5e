#pragma once

#include "Platform/Reactive/Scheduler.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace quoril::testing {

// A scheduler whose clock moves only in advance(): due actions run there, in time order (ties in the
// order they were scheduled), on the calling thread. Not synchronised.
class VirtualScheduler final : public Scheduler {
public:
    static std::shared_ptr<VirtualScheduler> make() { return std::make_shared<VirtualScheduler>(); }

    Time now() const override { return now_; }
    Stride minimumTolerance() const override { return Stride::zero(); }
    void schedule(Action action) override { schedule(now_, Stride::zero(), std::move(action)); }
    void schedule(Time date, Stride, Action action) override {
        queue_.push_back(Entry{date, ++lastSequence_, std::move(action)});
    }
    AnyCancellable schedule(Time date, Stride interval, Stride, Action action) override {
        auto alive = std::make_shared<bool>(true);
        repeat(date, interval, std::move(action), alive);
        return AnyCancellable([alive] { *alive = false; });
    }

    void advance(Stride stride) {
        const auto target = now_ + stride;
        for (;;) {
            std::stable_sort(queue_.begin(), queue_.end(), [](const Entry& a, const Entry& b) {
                return a.date != b.date ? a.date < b.date : a.sequence < b.sequence;
            });
            if (queue_.empty() || queue_.front().date > target) break;
            auto entry = std::move(queue_.front());
            queue_.erase(queue_.begin());
            if (entry.date > now_) now_ = entry.date;
            entry.action();
        }
        now_ = std::max(now_, target);
    }

private:
    // Each occurrence queues the next before it runs the action.
    void repeat(Time date, Stride interval, Action action, std::shared_ptr<bool> alive) {
        schedule(date, Stride::zero(), [this, date, interval, action, alive] {
            if (!*alive) return;
            repeat(date + interval, interval, action, alive);
            action();
        });
    }

    struct Entry {
        Time date;
        std::uint64_t sequence;
        Action action;
    };
    Time now_{std::chrono::seconds(1)};
    std::uint64_t lastSequence_ = 0;
    std::vector<Entry> queue_;
};

}  // namespace quoril::testing
