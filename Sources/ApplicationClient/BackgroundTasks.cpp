#include "ApplicationClient/BackgroundTasks.hpp"

#include "Platform/Async/Executor.hpp"

namespace quoril::ApplicationClient {

std::optional<std::string_view> schedulerErrorText(std::int64_t code) {
    switch (code) {
        case 1: return "unavailable";
        case 2: return "tooManyPendingTaskRequests";
        case 3: return "notPermitted";
        case 4: return "immediateRunIneligible";
        default: return std::nullopt;
    }
}

// A launched task's completion flag and expiration handler, shared with its BackgroundTask face.
struct BackgroundTaskScheduler::Running {
    std::mutex mutex;
    bool isPending = true;
    std::function<void()> expirationHandler;
};

std::shared_ptr<BackgroundTaskScheduler> BackgroundTaskScheduler::make(std::shared_ptr<Executor> executor) {
    return std::make_shared<BackgroundTaskScheduler>(std::move(executor));
}

std::shared_ptr<BackgroundTaskScheduler> BackgroundTaskScheduler::shared() {
    static auto scheduler = make(globalPool());
    return scheduler;
}

BackgroundTaskScheduler::BackgroundTaskScheduler(std::shared_ptr<Executor> executor)
    : executor_(std::move(executor)) {}

bool BackgroundTaskScheduler::registerTask(const std::string& identifier, Handler handler) {
    std::lock_guard guard(mutex_);
    if (isShutDown_ || !handler) return false;
    return handlers_.emplace(identifier, std::move(handler)).second;
}

std::optional<BackgroundTaskSchedulerError> BackgroundTaskScheduler::submit(const std::string& identifier,
                                                                             BackgroundTaskOptions) {
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(mutex_);
        if (isShutDown_) return BackgroundTaskSchedulerError::unavailable;
        if (!handlers_.contains(identifier)) return BackgroundTaskSchedulerError::notPermitted;
        if (!pending_.contains(identifier) && pending_.size() >= maximumPendingRequests) {
            return BackgroundTaskSchedulerError::tooManyPendingTaskRequests;
        }
        generation = ++nextGeneration_;
        pending_.insert_or_assign(identifier, generation);
    }
    auto weak = weak_from_this();
    executor_->post([weak, identifier, generation] {
        if (auto self = weak.lock()) self->launch(identifier, generation);
    });
    return std::nullopt;
}

void BackgroundTaskScheduler::cancelAllTaskRequests() {
    std::lock_guard guard(mutex_);
    pending_.clear();
}

void BackgroundTaskScheduler::shutdown() {
    std::map<std::uint64_t, std::shared_ptr<Running>> running;
    {
        std::lock_guard guard(mutex_);
        isShutDown_ = true;
        pending_.clear();
        running.swap(running_);
    }
    for (auto& [generation, task] : running) {
        std::function<void()> handler;
        {
            std::lock_guard guard(task->mutex);
            if (task->isPending) handler = task->expirationHandler;
        }
        if (handler) handler();
    }
}

void BackgroundTaskScheduler::launch(const std::string& identifier, std::uint64_t generation) {
    Handler handler;
    auto running = std::make_shared<Running>();
    {
        std::lock_guard guard(mutex_);
        auto request = pending_.find(identifier);
        // Cancelled, or replaced by a later request that launches on its own.
        if (request == pending_.end() || request->second != generation) return;
        pending_.erase(request);
        handler = handlers_.at(identifier);
        running_.emplace(generation, running);
    }
    auto weak = weak_from_this();
    BackgroundTask task{
        .identifier = [identifier] { return identifier; },
        .setExpirationHandler =
            [running](std::function<void()> expiration) {
                std::lock_guard guard(running->mutex);
                running->expirationHandler = std::move(expiration);
            },
        .setTaskCompleted =
            [running, weak, generation](bool) {
                {
                    std::lock_guard guard(running->mutex);
                    if (!running->isPending) return;
                    running->isPending = false;
                    running->expirationHandler = nullptr;
                }
                if (auto self = weak.lock()) {
                    std::lock_guard guard(self->mutex_);
                    self->running_.erase(generation);
                }
            },
    };
    handler(std::move(task));
}

}  // namespace quoril::ApplicationClient
