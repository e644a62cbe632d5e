#include "Platform/Async/Task.hpp"

#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include "Platform/Error/Error.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quoril {
namespace detail {
namespace {

// Symmetric transfers allowed before a hop through the executor; small enough for builds that do not
// turn the transfers into tail calls (sanitizers), large enough to cost nothing measurable.
constexpr int maxTransferDepth = 64;

struct Trampoline {
    TaskContext* current = nullptr;
    int depth = 0;
    int active = 0;  // nested resumptions on this thread
    std::vector<std::pair<std::coroutine_handle<>, TaskContext*>> resumes;
    std::vector<std::shared_ptr<void>> releases;
};

thread_local Trampoline trampoline;

// How many requestCancellation calls are under way on this thread.
thread_local int cancellingDepth = 0;

void flushDeferred(Trampoline& t) {
    while (!t.resumes.empty() || !t.releases.empty()) {
        auto resumes = std::move(t.resumes);
        t.resumes.clear();
        for (auto [handle, context] : resumes) scheduleResume(handle, context);
        auto releases = std::move(t.releases);
        t.releases.clear();
    }
}

}  // namespace

TaskContext* currentTask() noexcept {
    return trampoline.current;
}

void resumeTask(std::coroutine_handle<> handle, TaskContext* context) noexcept {
    auto& t = trampoline;
    auto* outerCurrent = t.current;
    int outerDepth = t.depth;
    t.current = context;
    t.depth = 0;
    ++t.active;
    handle.resume();
    --t.active;
    t.current = outerCurrent;
    t.depth = outerDepth;
    if (t.active == 0) flushDeferred(t);
}

void scheduleResume(std::coroutine_handle<> handle, TaskContext* context) {
    context->executor->post([handle, context] { resumeTask(handle, context); });
}

void requestCancellation(std::stop_source& source) noexcept {
    ++cancellingDepth;
    source.request_stop();
    --cancellingDepth;
}

bool isRequestingCancellation() noexcept {
    return cancellingDepth > 0;
}

void deferResume(std::coroutine_handle<> handle, TaskContext* context) {
    if (trampoline.active == 0) return scheduleResume(handle, context);
    trampoline.resumes.emplace_back(handle, context);
}

void deferRelease(std::shared_ptr<void> owner) noexcept {
    if (trampoline.active == 0) return;  // released here, as the caller returns
    trampoline.releases.push_back(std::move(owner));
}

std::coroutine_handle<> transferTo(std::coroutine_handle<> handle, TaskContext* context) noexcept {
    auto& t = trampoline;
    if (++t.depth > maxTransferDepth) {
        deferResume(handle, context);
        return std::noop_coroutine();
    }
    t.current = context;
    return handle;
}

std::coroutine_handle<> PromiseBase::finish(PromiseBase& promise) noexcept {
    if (promise.completion) return promise.completion->complete(promise);
    auto* context = promise.context;
    if (promise.returnExecutor) {
        auto caller = std::move(promise.returnExecutor);
        if (caller != context->executor) {
            context->executor = std::move(caller);
            deferResume(promise.continuation, context);
            return std::noop_coroutine();
        }
    }
    return transferTo(promise.continuation, context);
}

std::coroutine_handle<> wakeWaiters(std::vector<Waiter>& waiters, TaskContext* ending) noexcept {
    std::coroutine_handle<> next = std::noop_coroutine();
    bool continuing = false;
    for (const auto& waiter : waiters) {
        if (!continuing && waiter.context->executor == ending->executor && ending->executor->isCurrent()) {
            continuing = true;
            next = transferTo(waiter.handle, waiter.context);
        } else {
            scheduleResume(waiter.handle, waiter.context);
        }
    }
    return next;
}

void continuationResumedTwice() noexcept {
    std::fputs("Continuation resumed more than once\n", stderr);
    std::abort();
}

bool HopAwaiter::hop(PromiseBase& promise, std::coroutine_handle<> handle) {
    auto* context = promise.context;
    if (target == context->executor && target->isCurrent()) return false;
    if (!promise.returnExecutor) promise.returnExecutor = context->executor;
    context->executor = std::move(target);
    deferResume(handle, context);
    return true;
}

namespace {

// Woken by the timer or by cancellation, whichever comes first.
struct SleepState : Suspension {
    std::atomic<bool> woken{false};
    bool cancelled = false;
    TimerToken timer;
};

class SleepAwaiter {
public:
    SleepAwaiter(std::shared_ptr<Clock> clock, Clock::Instant deadline)
        : clock_(std::move(clock)), deadline_(deadline), state_(std::make_shared<SleepState>()) {}

    bool await_ready() const noexcept { return false; }

    template <std::derived_from<PromiseBase> Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        auto state = state_;
        state->handle = handle;
        state->context = handle.promise().context;
        state->timer = clock_->schedule(deadline_, state->context->executor, [state] {
            if (!state->woken.exchange(true) && state->arrive()) resumeTask(state->handle, state->context);
        });
        onCancel_.emplace(state->context->stopSource.get_token(), OnCancel{state});
        state->suspended();
    }

    void await_resume() const {
        if (state_->cancelled) throw CancellationError();
    }

private:
    struct OnCancel {
        std::shared_ptr<SleepState> state;
        void operator()() const {
            if (state->woken.exchange(true)) return;
            state->cancelled = true;
            state->timer.cancel();
            if (state->arrive()) scheduleResume(state->handle, state->context);
        }
    };

    std::shared_ptr<Clock> clock_;
    Clock::Instant deadline_;
    std::shared_ptr<SleepState> state_;
    std::optional<std::stop_callback<OnCancel>> onCancel_;
};

}  // namespace
}  // namespace detail

bool TaskBase::isCancelled() noexcept {
    auto* task = detail::currentTask();
    return task && task->stopSource.stop_requested();
}

void TaskBase::checkCancellation() {
    if (isCancelled()) throw CancellationError();
}

TaskPriority TaskBase::currentPriority() noexcept {
    auto* task = detail::currentTask();
    return task ? task->priority : TaskPriority::medium;
}

Task<void> TaskBase::sleep(Clock::Duration duration) {
    return sleep(duration, Clock::continuous());
}

Task<void> TaskBase::sleep(Clock::Duration duration, std::shared_ptr<Clock> clock) {
    // Held at the end of time rather than wrapping into the past, so that a huge duration waits for ever.
    const auto now = clock->now();
    const auto deadline = duration > Clock::Instant::max() - now ? Clock::Instant::max() : now + duration;
    return sleep(deadline, std::move(clock));
}

Task<void> TaskBase::sleep(Clock::Instant deadline) {
    return sleep(deadline, Clock::continuous());
}

Task<void> TaskBase::sleep(Clock::Instant deadline, std::shared_ptr<Clock> clock) {
    checkCancellation();
    detail::SleepAwaiter wait(std::move(clock), deadline);
    co_await wait;
}

}  // namespace quoril
