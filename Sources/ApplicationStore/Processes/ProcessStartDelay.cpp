#include "ApplicationStore/Processes/ProcessStartDelay.hpp"

#include <sodium.h>

namespace quoril::ApplicationStore {

std::chrono::milliseconds randomStartDelayDuration() {
    // randombytes_uniform draws without modulo bias.
    return std::chrono::milliseconds(500 + static_cast<std::int64_t>(randombytes_uniform(1001)));
}

Task<void> randomStartDelay(std::shared_ptr<Clock> clock) {
    try {
        auto sleeping = TaskBase::sleep(randomStartDelayDuration(), std::move(clock));
        co_await std::move(sleeping);
    } catch (const CancellationError&) {
    }
}

std::function<Task<void>()> processStartDelay(ProcessSwitches switches, std::function<Task<void>()> delay,
                                              RunningState runningState) {
    return [switches, delay = std::move(delay), runningState = std::move(runningState)]() -> Task<void> {
        if (switches.waitsForStartDelay && delay) {
            auto delaying = delay();
            co_await std::move(delaying);
        }
        if (switches.waitsForInitialSync) {
            auto waiting = runningState.waitForInitialSyncCompletion();
            co_await std::move(waiting);
        }
    };
}

}  // namespace quoril::ApplicationStore
