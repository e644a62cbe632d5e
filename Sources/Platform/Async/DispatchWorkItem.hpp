#pragma once

#include "Platform/Async/Executor.hpp"

#include <atomic>
#include <memory>

namespace quoril {

// A piece of work that can be cancelled until it runs: post or schedule work() on an executor or a clock,
// and cancel() drops it if it has not started yet. Once running, it runs to its end.
class DispatchWorkItem : public std::enable_shared_from_this<DispatchWorkItem> {
public:
    static std::shared_ptr<DispatchWorkItem> make(Executor::Work work) {
        return std::shared_ptr<DispatchWorkItem>(new DispatchWorkItem(std::move(work)));
    }
    DispatchWorkItem(const DispatchWorkItem&) = delete;
    DispatchWorkItem& operator=(const DispatchWorkItem&) = delete;

    // Runs the work now, on this thread, unless the item is cancelled.
    void perform() const {
        if (!isCancelled()) work_();
    }
    void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

    // What to post or schedule: performs this item when it runs.
    Executor::Work work() const {
        return [self = shared_from_this()] { self->perform(); };
    }

private:
    explicit DispatchWorkItem(Executor::Work work) : work_(std::move(work)) {}

    const Executor::Work work_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace quoril
