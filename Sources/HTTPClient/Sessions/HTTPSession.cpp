#include "HTTPClient/Sessions/HTTPSession.hpp"

#include "Platform/Async/OperationQueue.hpp"

#include <algorithm>
#include <cctype>

namespace quoril::HTTPClient {

HTTPSession::HTTPSession(Kind kind, std::shared_ptr<Net::HTTPEngine> engine)
    : kind_(std::move(kind)), engine_(std::move(engine)) {
    current_ = makeURLSession();
}

std::string HTTPSession::normalizedIdentifier(std::string_view identifier) {
    std::string normalized(identifier);
    for (char& c : normalized) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == ' ') c = '.';
    }
    return normalized;
}

std::shared_ptr<Executor> HTTPSession::delegateQueue() {
    static const std::shared_ptr<Executor> queue = OperationQueue::make(
        "app.velmora.httpclient.delegatequeue", 1, makeSerialQueue("app.velmora.httpclient.session.dispatchqueue"));
    return queue;
}

std::shared_ptr<URLSession> HTTPSession::makeURLSession() const {
    if (const auto* background = std::get_if<Background>(&kind_)) {
        URLSession::Configuration configuration;
        configuration.identifier = normalizedIdentifier(background->backgroundURLSessionIdentifier);
        configuration.sharedContainerIdentifier = background->applicationGroupIdentifier;
        configuration.sessionSendsLaunchEvents = true;
        return URLSession::make(std::move(configuration), background->bundleIdentifier, background->delegate,
                                delegateQueue(), engine_);
    }
    const auto& foreground = std::get<Foreground>(kind_);
    URLSession::Configuration configuration;
    configuration.timeoutIntervalForRequest = std::chrono::seconds(300);
    return URLSession::make(std::move(configuration), "default." + foreground.bundleIdentifier, foreground.delegate,
                            delegateQueue(), engine_);
}

std::shared_ptr<URLSession> HTTPSession::currentSession() {
    std::lock_guard lock(mutex_);
    if (current_->isValid()) return current_;
    auto replacement = makeURLSession();
    if (std::find(invalidSessions_.begin(), invalidSessions_.end(), current_) == invalidSessions_.end())
        invalidSessions_.push_back(current_);
    current_ = replacement;
    return current_;
}

void HTTPSession::invalidateCurrentSession() {
    std::shared_ptr<URLSession> taken;
    {
        std::lock_guard lock(mutex_);
        if (current_->isValid()) taken = current_;
    }
    if (taken) taken->finishTasksAndInvalidate();
}

std::vector<std::shared_ptr<URLSession>> HTTPSession::allSessions() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<URLSession>> sessions{current_};
    sessions.insert(sessions.end(), invalidSessions_.begin(), invalidSessions_.end());
    return sessions;
}

bool HTTPSession::hasIdentifier(std::string_view identifier) const {
    std::lock_guard lock(mutex_);
    return current_->configuration().identifier == identifier;
}

std::vector<URLSession::Task> HTTPSession::allTasks() const {
    std::vector<URLSession::Task> tasks;
    for (const auto& session : allSessions()) {
        auto more = session->allTasks();
        tasks.insert(tasks.end(), more.begin(), more.end());
    }
    return tasks;
}

HTTPSession::TasksByKind HTTPSession::tasksByKind() const {
    TasksByKind byKind;
    for (const auto& task : allTasks()) {
        switch (task.kind) {
            case TaskDescription::TaskKind::data: byKind.dataTasks.push_back(task); break;
            case TaskDescription::TaskKind::upload: byKind.uploadTasks.push_back(task); break;
            case TaskDescription::TaskKind::download: byKind.downloadTasks.push_back(task); break;
        }
    }
    return byKind;
}

std::vector<URLSession::Task> HTTPSession::smartDocumentUploadTasks() const {
    std::vector<URLSession::Task> tasks;
    for (const auto& task : tasksByKind().uploadTasks) {
        if (!task.taskDescription) continue;
        const auto description = TaskDescription::parse(task.taskDescription, task.kind);
        if (std::holds_alternative<TaskDescription::SmartDocumentUpload>(description.value)) tasks.push_back(task);
    }
    return tasks;
}

}  // namespace quoril::HTTPClient
