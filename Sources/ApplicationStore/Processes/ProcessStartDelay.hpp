#pragma once

#include "ApplicationStore/RunningState/RunningState.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace quoril::ApplicationStore {

// How long a process waits once it may run: a fresh, uniformly drawn whole number of milliseconds from
// 500 to 1500, so that the processes of one launch do not all hit the database at once.
std::chrono::milliseconds randomStartDelayDuration();
// Sleeps for the duration on the clock; a cancellation ends it early and is swallowed.
Task<void> startDelay(std::chrono::milliseconds duration, std::shared_ptr<Clock> clock);
// Sleeps for a fresh random start delay on the clock, as startDelay.
Task<void> randomStartDelay(std::shared_ptr<Clock> clock = Clock::continuous());

// Which waits a process puts between the moment it may run and its start.
struct ProcessSwitches {
    bool waitsForStartDelay = false;
    bool waitsForInitialSync = false;
};

// The wait handed to the process state: the delay when switched on, then the initial sync when switched
// on. A failure to follow the initial sync's state ends the wait with that error, so the process does not
// start.
std::function<Task<void>()> processStartDelay(ProcessSwitches switches, std::function<Task<void>()> delay,
                                              RunningState runningState);
// The same with the initial sync's wait given directly; an empty wait or delay is skipped.
std::function<Task<void>()> processStartDelay(ProcessSwitches switches, std::function<Task<void>()> delay,
                                              std::function<Task<void>()> waitForInitialSync);

}  // namespace quoril::ApplicationStore
