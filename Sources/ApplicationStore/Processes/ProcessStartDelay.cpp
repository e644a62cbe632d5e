#include "ApplicationStore/Processes/ProcessStartDelay.hpp"

#include <sodium.h>

namespace quoril::ApplicationStore {

std::chrono::milliseconds randomStartDelayDuration() {
    // randombytes_uniform draws without modulo bias.
    return std::chrono::milliseconds(500 + static_cast<std::int64_t>(randombytes_uniform(1001)));
}

Task<void> startDelay(std::chrono::milliseconds duration, std::shared_ptr<Clock> clock) {
    try {
        auto sleeping = TaskBase::sleep(duration, std::move(clock));
        co_await std::move(sleeping);
    } catch (const CancellationError&) {
    }
}

Task<void> randomStartDelay(std::shared_ptr<Clock> clock) {
    return startDelay(randomStartDelayDuration(), std::move(clock));
}

std::function<Task<void>()> processStartDelay(ProcessSwitches switches, std::function<Task<void>()> delay,
                                              RunningState runningState) {
    std::function<Task<void>()> waitForInitialSync;
    if (switches.waitsForInitialSync) {
        waitForInitialSync = [runningState = std::move(runningState)] {
            return runningState.waitForInitialSyncCompletion();
        };
    }
    return processStartDelay(switches, std::move(delay), std::move(waitForInitialSync));
}

std::function<Task<void>()> processStartDelay(ProcessSwitches switches, std::function<Task<void>()> delay,
                                              std::function<Task<void>()> waitForInitialSync) {
    if (!switches.waitsForStartDelay) delay = nullptr;
    if (!switches.waitsForInitialSync) waitForInitialSync = nullptr;
    return [delay = std::move(delay), wait = std::move(waitForInitialSync)]() -> Task<void> {
        if (delay) {
            auto delaying = delay();
            co_await std::move(delaying);
        }
        if (wait) {
            auto waiting = wait();
            co_await std::move(waiting);
        }
    };
}

}  // namespace quoril::ApplicationStore
