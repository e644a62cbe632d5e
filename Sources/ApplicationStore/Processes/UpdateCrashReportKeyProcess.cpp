#include "ApplicationStore/Processes/UpdateCrashReportKeyProcess.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "Platform/Async/AsyncStream.hpp"

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger = Logs::makeLog("update-crash-report-key-process");
    return logger;
}

}  // namespace

UpdateCrashReportKeyProcess::UpdateCrashReportKeyProcess(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      state_(ProcessState::make(dependencies_.application, dependencies_.authentication)) {}

std::shared_ptr<UpdateCrashReportKeyProcess> UpdateCrashReportKeyProcess::make(Dependencies dependencies) {
    auto process =
        std::shared_ptr<UpdateCrashReportKeyProcess>(new UpdateCrashReportKeyProcess(std::move(dependencies)));
    std::weak_ptr<const UpdateCrashReportKeyProcess> weak = process;
    process->state_->setHandlers(
        [weak](Models::CurrentUser user) -> Task<void> {
            if (auto self = weak.lock()) {
                auto updating = self->update(std::move(user));
                co_await std::move(updating);
            }
        },
        [weak]() -> Task<void> {
            if (auto self = weak.lock()) {
                auto stopping = self->stop();
                co_await std::move(stopping);
            }
        },
        processStartDelay({.waitsForStartDelay = true, .waitsForInitialSync = false}, process->dependencies_.delay,
                          process->dependencies_.runningState));
    process->state_->follow();
    return process;
}

Task<void> UpdateCrashReportKeyProcess::update(Models::CurrentUser currentUser) const {
    std::weak_ptr<const UpdateCrashReportKeyProcess> weak = shared_from_this();
    // The store starts a task before it knows whether the key is free; the loop waits to hear that it was
    // stored, so that a second start requests nothing.
    auto [stored, tell] = AsyncStream<bool>::makeStream();
    const bool isNew = tasks_->storedNewTask(
        "update", std::nullopt,
        [weak, stored = stored, currentUser = std::move(currentUser), interval = dependencies_.updateInterval] {
            return refreshOnceStored(stored, weak, currentUser, interval);
        });
    if (isNew) tell.yield(true);
    tell.finish();
    co_return;
}

Task<void> UpdateCrashReportKeyProcess::refreshOnceStored(AsyncStream<bool> stored,
                                                          std::weak_ptr<const UpdateCrashReportKeyProcess> weak,
                                                          Models::CurrentUser currentUser, Clock::Duration interval) {
    auto iterator = stored.makeAsyncIterator();
    auto isStored = co_await iterator.next();
    if (!isStored) co_return;
    auto refreshing = refreshPeriodically(weak, std::move(currentUser), interval);
    co_await std::move(refreshing);
}

Task<void> UpdateCrashReportKeyProcess::stop() const {
    tasks_->cancelAll();
    co_return;
}

Task<void> UpdateCrashReportKeyProcess::refreshPeriodically(std::weak_ptr<const UpdateCrashReportKeyProcess> weak,
                                                            Models::CurrentUser currentUser, Clock::Duration interval) {
    for (bool first = true;; first = false) {
        if (!first && TaskBase::isCancelled()) co_return;
        auto self = weak.lock();
        if (!self) co_return;
        const auto& dependencies = self->dependencies_;
        auto request = dependencies.requestCrashReportKey;
        auto secureStore = dependencies.secureStore;
        auto socket = dependencies.socket;
        auto clock = dependencies.clock;
        // The request and the pause hold the clients, not the process.
        self.reset();
        log().debug("update crash report key");
        auto requesting = request(currentUser.device(), secureStore, socket);
        co_await std::move(requesting);
        log().debug("did update crash report key");
        try {
            auto pausing = TaskBase::sleep(clock->now() + interval, clock);
            co_await std::move(pausing);
        } catch (const CancellationError&) {
        }
    }
}

}  // namespace quoril::ApplicationStore
