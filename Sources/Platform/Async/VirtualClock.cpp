#include "Platform/Async/VirtualClock.hpp"

#include "Platform/Async/TimerTokenState.hpp"

#include <condition_variable>
#include <map>
#include <mutex>

namespace quoril {

struct VirtualClock::Core {
    struct Entry {
        std::shared_ptr<Executor> executor;
        Executor::Work work;
    };
    using Key = std::pair<Instant, std::uint64_t>;

    mutable std::mutex mutex;
    mutable std::condition_variable scheduled;
    Instant now;
    std::uint64_t nextSequence = 0;
    std::map<Key, Entry> timers;
};

namespace {

class VirtualTimer final : public detail::TimerTokenState {
public:
    using Core = VirtualClock::Core;

    VirtualTimer(std::weak_ptr<Core> core, Core::Key key) : core_(std::move(core)), key_(key) {}

    void cancel() override {
        auto core = core_.lock();
        if (!core) return;
        Core::Entry removed;  // released after the lock
        std::lock_guard lock(core->mutex);
        auto found = core->timers.find(key_);
        if (found == core->timers.end()) return;
        removed = std::move(found->second);
        core->timers.erase(found);
    }

private:
    std::weak_ptr<Core> core_;
    Core::Key key_;
};

}  // namespace

VirtualClock::VirtualClock(Instant start) : core_(std::make_shared<Core>()) {
    core_->now = start;
}

Clock::Instant VirtualClock::now() const {
    std::lock_guard lock(core_->mutex);
    return core_->now;
}

TimerToken VirtualClock::schedule(Instant deadline, std::shared_ptr<Executor> executor, Executor::Work work) {
    std::unique_lock lock(core_->mutex);
    if (deadline <= core_->now) {
        lock.unlock();
        executor->post(std::move(work));
        return TimerToken();
    }
    Core::Key key{deadline, core_->nextSequence++};
    core_->timers.emplace(key, Core::Entry{std::move(executor), std::move(work)});
    lock.unlock();
    core_->scheduled.notify_all();
    return TimerToken(std::make_shared<VirtualTimer>(core_, key));
}

void VirtualClock::advance(Duration duration) {
    advanceTo(now() + duration);
}

void VirtualClock::advanceTo(Instant instant) {
    for (;;) {
        std::unique_lock lock(core_->mutex);
        auto first = core_->timers.begin();
        if (first == core_->timers.end() || first->first.first > instant) {
            if (instant > core_->now) core_->now = instant;
            return;
        }
        if (first->first.first > core_->now) core_->now = first->first.first;
        Core::Entry due = std::move(first->second);
        core_->timers.erase(first);
        lock.unlock();
        due.executor->post(std::move(due.work));
    }
}

std::size_t VirtualClock::pendingCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->timers.size();
}

std::optional<Clock::Instant> VirtualClock::nextDeadline() const {
    std::lock_guard lock(core_->mutex);
    if (core_->timers.empty()) return std::nullopt;
    return core_->timers.begin()->first.first;
}

bool VirtualClock::waitForPending(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(core_->mutex);
    return core_->scheduled.wait_for(lock, limit, [&] { return core_->timers.size() >= count; });
}

}  // namespace quoril
