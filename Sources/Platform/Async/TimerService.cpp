#include "Platform/Async/TimerService.hpp"

#include "Platform/Async/TimerTokenState.hpp"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quoril {
namespace {

// One thread waiting on a CLOCK_BOOTTIME timer descriptor armed for the earliest deadline: unlike waits
// on the monotonic clock, it also counts the time the system spends suspended. The work runs on the
// target executor.
class TimerThread {
public:
    struct Entry {
        std::shared_ptr<Executor> executor;
        Executor::Work work;
    };
    using Key = std::pair<ContinuousClock::time_point, std::uint64_t>;

    TimerThread() : descriptor_(timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC)) {
        if (descriptor_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
        std::thread([this] { run(); }).detach();
    }

    Key add(ContinuousClock::time_point deadline, Entry entry) {
        std::lock_guard lock(mutex_);
        Key key{deadline, nextSequence_++};
        timers_.emplace(key, std::move(entry));
        if (timers_.begin()->first == key) arm(deadline);
        return key;
    }

    // The entry, if it has not fired yet; the caller releases it outside the lock.
    Entry remove(const Key& key) {
        std::lock_guard lock(mutex_);
        auto found = timers_.find(key);
        if (found == timers_.end()) return {};
        Entry entry = std::move(found->second);
        timers_.erase(found);
        return entry;
    }

private:
    void arm(ContinuousClock::time_point deadline) {
        // A zero time disarms the descriptor; any deadline at or before the clock's start is due anyway.
        auto since = std::max(deadline.time_since_epoch(), ContinuousClock::duration(1));
        itimerspec setting{};
        setting.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
        setting.it_value.tv_nsec = (since % std::chrono::seconds(1)).count();
        timerfd_settime(descriptor_, TFD_TIMER_ABSTIME, &setting, nullptr);
    }

    void run() {
        for (;;) {
            std::uint64_t expirations = 0;
            if (read(descriptor_, &expirations, sizeof expirations) < 0) continue;  // interrupted
            std::vector<Entry> due;
            {
                std::lock_guard lock(mutex_);
                const auto now = ContinuousClock::now();
                while (!timers_.empty() && timers_.begin()->first.first <= now) {
                    due.push_back(std::move(timers_.begin()->second));
                    timers_.erase(timers_.begin());
                }
                if (!timers_.empty()) arm(timers_.begin()->first.first);
            }
            for (auto& entry : due) entry.executor->post(std::move(entry.work));
        }
    }

    int descriptor_;
    std::mutex mutex_;
    std::uint64_t nextSequence_ = 0;
    std::map<Key, Entry> timers_;
};

TimerThread& timerThread() {
    // Lives until the process ends: timers may be scheduled while statics are destroyed.
    static auto* const thread = new TimerThread();
    return *thread;
}

class ScheduledTimer final : public detail::TimerTokenState {
public:
    explicit ScheduledTimer(TimerThread::Key key) : key_(key) {}

    // Drops the work at once, so that what it holds is released now, not at the deadline.
    void cancel() override { timerThread().remove(key_); }

private:
    TimerThread::Key key_;
};

}  // namespace

void TimerToken::cancel() {
    if (state_) static_cast<detail::TimerTokenState*>(state_.get())->cancel();
}

TimerToken TimerService::schedule(ContinuousClock::time_point deadline, std::shared_ptr<Executor> executor,
                                  Executor::Work work) {
    auto key = timerThread().add(deadline, {std::move(executor), std::move(work)});
    return TimerToken(std::make_shared<ScheduledTimer>(key));
}

}  // namespace quoril
