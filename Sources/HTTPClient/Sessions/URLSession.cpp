#include "HTTPClient/Sessions/URLSession.hpp"

namespace quoril::HTTPClient {

std::shared_ptr<URLSession> URLSession::make(Configuration configuration, std::string sessionDescription,
                                             std::shared_ptr<HTTPClientDelegate> delegate,
                                             std::shared_ptr<Executor> delegateQueue,
                                             std::shared_ptr<Net::HTTPEngine> engine) {
    return std::shared_ptr<URLSession>(new URLSession(std::move(configuration), std::move(sessionDescription),
                                                      std::move(delegate), std::move(delegateQueue),
                                                      std::move(engine)));
}

URLSession::URLSession(Configuration configuration, std::string sessionDescription,
                       std::shared_ptr<HTTPClientDelegate> delegate, std::shared_ptr<Executor> delegateQueue,
                       std::shared_ptr<Net::HTTPEngine> engine)
    : configuration_(std::move(configuration)),
      sessionDescription_(std::move(sessionDescription)),
      delegate_(std::move(delegate)),
      delegateQueue_(std::move(delegateQueue)),
      engine_(std::move(engine)) {}

URLSession::Task URLSession::makeTask(Net::Request request, TaskDescription::TaskKind kind,
                                      std::optional<std::string> taskDescription, Net::TaskOptions options) {
    // The engine names the task when it is made; its callbacks cannot run before it is resumed.
    auto sessionTask = std::make_shared<SessionTask>(SessionTask{sessionDescription_, 0, taskDescription, kind, {}});
    Net::TaskCallbacks callbacks = delegate_->callbacks(sessionTask);
    std::weak_ptr<URLSession> weak = weak_from_this();
    callbacks.didComplete = [weak, sessionTask,
                             complete = std::move(callbacks.didComplete)](const Net::Completion& completion) {
        if (auto session = weak.lock()) session->forget(sessionTask->taskIdentifier);
        if (complete) complete(completion);
    };
    const std::int64_t id =
        engine_->makeTask(std::move(request), std::move(options), delegateQueue_, std::move(callbacks));
    sessionTask->taskIdentifier = id;
    Task task{id, kind, std::move(taskDescription)};
    std::lock_guard lock(mutex_);
    tasks_.emplace(id, task);
    return task;
}

void URLSession::resume(std::int64_t taskIdentifier) {
    engine_->resume(taskIdentifier);
}

void URLSession::cancel(std::int64_t taskIdentifier) {
    engine_->cancel(taskIdentifier);
}

std::vector<URLSession::Task> URLSession::allTasks() const {
    std::lock_guard lock(mutex_);
    std::vector<Task> tasks;
    for (const auto& [id, task] : tasks_) tasks.push_back(task);
    return tasks;
}

void URLSession::forget(std::int64_t taskIdentifier) {
    std::lock_guard lock(mutex_);
    tasks_.erase(taskIdentifier);
}

}  // namespace quoril::HTTPClient
