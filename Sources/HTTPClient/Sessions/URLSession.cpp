#include "HTTPClient/Sessions/URLSession.hpp"

#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/TaskCancellationHandler.hpp"

namespace quoril::HTTPClient {

namespace {

// The one transfer an awaiting task runs: the task may be cancelled before the transfer exists, so the
// cancellation is remembered and applied once it does.
struct AwaitedTransfer {
    std::mutex mutex;
    std::int64_t taskIdentifier = 0;
    bool cancelled = false;
};

// Resumes the transfer made by the caller, then cancels it at once if the awaiting task was cancelled meanwhile:
// the transfer then completes as cancelled, which ends the wait.
void resumeAwaited(URLSession& session, AwaitedTransfer& transfer, std::int64_t taskIdentifier) {
    bool cancelled = false;
    {
        std::lock_guard lock(transfer.mutex);
        transfer.taskIdentifier = taskIdentifier;
        cancelled = transfer.cancelled;
    }
    session.resume(taskIdentifier);
    if (cancelled) session.cancel(taskIdentifier);
}

void cancelAwaited(URLSession& session, AwaitedTransfer& transfer) {
    std::int64_t taskIdentifier = 0;
    {
        std::lock_guard lock(transfer.mutex);
        transfer.cancelled = true;
        taskIdentifier = transfer.taskIdentifier;
    }
    if (taskIdentifier != 0) session.cancel(taskIdentifier);
}

template <typename T, typename Start>
Task<T> awaitStart(Start start) {
    T value = co_await withCheckedThrowingContinuation<T>(start);
    co_return value;
}

// Runs one request as a data task of the session and awaits it: `makeCallbacks(continuation, transfer)` says how
// the transfer's events resume the waiting task. Cancelling that task cancels the transfer.
template <typename Result, typename MakeCallbacks>
Task<Result> awaitTransfer(std::shared_ptr<URLSession> self, Net::Request request, MakeCallbacks makeCallbacks) {
    auto transfer = std::make_shared<AwaitedTransfer>();
    auto start = [self, transfer, request = std::move(request),
                  makeCallbacks = std::move(makeCallbacks)](CheckedThrowingContinuation<Result> continuation) {
        try {
            auto callbacks = makeCallbacks(continuation, transfer);
            const auto id = self->add(request, TaskDescription::TaskKind::data, std::nullopt, {}, std::move(callbacks));
            resumeAwaited(*self, *transfer, id);
        } catch (...) {
            continuation.resumeThrowing(std::current_exception());
        }
    };
    auto onCancel = [self, transfer] { cancelAwaited(*self, *transfer); };
    auto operation = awaitStart<Result>(std::move(start));
    Result result = co_await withTaskCancellationHandler(std::move(operation), onCancel);
    co_return result;
}

}  // namespace

URLResponse URLResponse::from(Net::Response response) {
    URLResponse plain{response.url, response.expectedContentLength, response.mimeType(), std::nullopt};
    plain.http = std::move(response);
    return plain;
}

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
    Net::TaskCallbacks callbacks = delegate_ ? delegate_->callbacks(sessionTask) : Net::TaskCallbacks{};
    const std::int64_t id = add(std::move(request), kind, taskDescription, std::move(options), std::move(callbacks));
    sessionTask->taskIdentifier = id;
    return Task{id, kind, std::move(taskDescription)};
}

std::int64_t URLSession::add(Net::Request request, TaskDescription::TaskKind kind,
                             std::optional<std::string> taskDescription, Net::TaskOptions options,
                             Net::TaskCallbacks callbacks) {
    // The task is listed before the engine can run it: it cannot complete (and be forgotten) before resume().
    auto identifier = std::make_shared<std::int64_t>(0);
    std::weak_ptr<URLSession> weak = weak_from_this();
    callbacks.didComplete = [weak, identifier,
                             complete = std::move(callbacks.didComplete)](const Net::Completion& completion) {
        if (auto session = weak.lock()) session->forget(*identifier);
        if (complete) complete(completion);
    };
    const std::int64_t id =
        engine_->makeTask(std::move(request), std::move(options), delegateQueue_, std::move(callbacks));
    *identifier = id;
    std::lock_guard lock(mutex_);
    tasks_.emplace(id, Task{id, kind, std::move(taskDescription)});
    return id;
}

quoril::Task<std::pair<Data, URLResponse>> URLSession::data(Net::Request request) {
    using Result = std::pair<Data, URLResponse>;
    auto makeCallbacks = [url = request.url](CheckedThrowingContinuation<Result> continuation,
                                             const std::shared_ptr<AwaitedTransfer>&) {
        auto body = std::make_shared<Data>();
        Net::TaskCallbacks callbacks;
        callbacks.didReceiveData = [body](Data data) { body->insert(body->end(), data.begin(), data.end()); };
        callbacks.didComplete = [body, continuation, url](const Net::Completion& completion) {
            if (completion.error) return continuation.resumeThrowing(completion.error);
            URLResponse response = completion.response ? URLResponse::from(*completion.response)
                                                       : URLResponse{url, -1, std::nullopt, std::nullopt};
            continuation.resume(Result{std::move(*body), std::move(response)});
        };
        return callbacks;
    };
    auto transfer = awaitTransfer<Result>(shared_from_this(), std::move(request), std::move(makeCallbacks));
    Result result = co_await std::move(transfer);
    co_return result;
}

quoril::Task<std::pair<AnyAsyncSequence<Data>, URLResponse>> URLSession::bytes(Net::Request request) {
    using Result = std::pair<AnyAsyncSequence<Data>, URLResponse>;
    std::weak_ptr<URLSession> weak = weak_from_this();
    auto makeCallbacks = [weak](CheckedThrowingContinuation<Result> continuation,
                                const std::shared_ptr<AwaitedTransfer>& transfer) {
        auto [stream, body] = AsyncThrowingStream<Data>::makeStream();
        // The callbacks run one at a time on the session's queue: the head is handed over once, and the stream
        // with it, so that the caller alone holds it and dropping it ends the transfer.
        auto headDelivered = std::make_shared<bool>(false);
        auto pending = std::make_shared<std::optional<AsyncThrowingStream<Data>>>(std::move(stream));
        body.setOnTermination([weak, transfer](AsyncStreamTermination termination) {
            auto session = weak.lock();
            if (session && termination == AsyncStreamTermination::cancelled) cancelAwaited(*session, *transfer);
        });
        Net::TaskCallbacks callbacks;
        callbacks.didReceiveResponse = [continuation, headDelivered, pending](const Net::Response& response) {
            if (*headDelivered) return;
            *headDelivered = true;
            AnyAsyncSequence<Data> sequence(std::move(**pending));
            pending->reset();
            continuation.resume(Result{std::move(sequence), URLResponse::from(response)});
        };
        callbacks.didReceiveData = [body](Data data) { body.yield(std::move(data)); };
        callbacks.didComplete = [continuation, headDelivered, pending, body](const Net::Completion& completion) {
            if (!*headDelivered) {
                *headDelivered = true;
                pending->reset();
                if (completion.error) return continuation.resumeThrowing(completion.error);
                auto [empty, ended] = AsyncThrowingStream<Data>::makeStream();
                ended.finish();
                const auto response = completion.response ? URLResponse::from(*completion.response) : URLResponse{};
                continuation.resume(Result{AnyAsyncSequence<Data>(std::move(empty)), response});
            }
            if (completion.error) {
                body.finish(completion.error);
            } else {
                body.finish();
            }
        };
        return callbacks;
    };
    auto transfer = awaitTransfer<Result>(shared_from_this(), std::move(request), std::move(makeCallbacks));
    Result result = co_await std::move(transfer);
    co_return result;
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
