#include "Platform/Async/Task.hpp"

#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include "Platform/Error/Error.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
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

// A resumption that a task step hands to the task pool it runs on waits in its thread's slot rather than
// in the pool's queue: the thread runs it once the step has returned, with no other thread woken for it.
// Should the step go on for long, or block, the watcher hands the resumption to the pool, so it never waits
// for the step for more than a moment. Only the owning thread fills its slot; it or the watcher takes it.
struct NextSlot {
    enum : int { empty, full, taking };
    std::atomic<int> state{empty};
    std::atomic<std::uint64_t> fills{0};
    std::coroutine_handle<> handle;  // written by the owner while empty, read by whoever takes it
    TaskContext* context = nullptr;

    bool fill(std::coroutine_handle<> next, TaskContext* nextContext) {
        if (state.load(std::memory_order_acquire) != empty) return false;
        handle = next;
        context = nextContext;
        fills.fetch_add(1, std::memory_order_relaxed);
        state.store(full, std::memory_order_seq_cst);
        return true;
    }
    bool take(std::coroutine_handle<>& next, TaskContext*& nextContext) {
        int expected = full;
        if (!state.compare_exchange_strong(expected, taking, std::memory_order_acq_rel)) return false;
        next = handle;
        nextContext = context;
        state.store(empty, std::memory_order_release);
        return true;
    }
};

void post(std::coroutine_handle<> handle, TaskContext* context) {
    context->executor->post([handle, context] { resumeTask(handle, context); });
}

class SlotWatcher {
public:
    static SlotWatcher& instance() {
        // Lives until the process ends, as the pool threads whose slots it watches do.
        static auto* const watcher = new SlotWatcher();
        return *watcher;
    }

    NextSlot* add() {
        auto slot = std::make_unique<NextSlot>();
        auto* added = slot.get();
        std::lock_guard lock(mutex_);
        slots_.push_back(std::move(slot));
        return added;
    }
    // After a fill: wakes the watcher when it sleeps.
    void filled() {
        if (awake_.load(std::memory_order_seq_cst)) return;
        {
            std::lock_guard lock(mutex_);
            awake_.store(true, std::memory_order_seq_cst);
        }
        wake_.notify_one();
    }

private:
    // How long a resumption may wait in a slot, and how many quiet rounds put the watcher to sleep.
    static constexpr auto period = std::chrono::microseconds(100);
    static constexpr int quietRoundsBeforeSleep = 100;

    SlotWatcher() {
        std::thread([this] { run(); }).detach();
    }

    [[noreturn]] void run() {
        std::vector<std::uint64_t> lastFills;
        std::vector<NextSlot*> slots;
        int quietRounds = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (quietRounds >= quietRoundsBeforeSleep) {
                    // Paired with filled(): a slot filled after this store is seen below, or wakes us.
                    awake_.store(false, std::memory_order_seq_cst);
                    wake_.wait(lock, [&] { return awake_.load(std::memory_order_seq_cst) || anyFull(); });
                    awake_.store(true, std::memory_order_seq_cst);
                    quietRounds = 0;
                }
                slots.clear();
                for (const auto& slot : slots_) slots.push_back(slot.get());
            }
            std::this_thread::sleep_for(period);
            lastFills.resize(slots.size(), 0);
            bool busy = false;
            for (std::size_t i = 0; i < slots.size(); ++i) {
                auto& slot = *slots[i];
                // The state first: a full slot's count is then at least that of the fill it holds.
                const bool full = slot.state.load(std::memory_order_seq_cst) == NextSlot::full;
                const auto fills = slot.fills.load(std::memory_order_relaxed);
                if (full) {
                    busy = true;
                    std::coroutine_handle<> handle;
                    TaskContext* context = nullptr;
                    if (fills == lastFills[i] && slot.take(handle, context)) post(handle, context);
                }
                lastFills[i] = fills;
            }
            quietRounds = busy ? 0 : quietRounds + 1;
        }
    }

    bool anyFull() const {
        for (const auto& slot : slots_) {
            if (slot->state.load(std::memory_order_seq_cst) == NextSlot::full) return true;
        }
        return false;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::unique_ptr<NextSlot>> slots_;
    std::atomic<bool> awake_{true};  // it starts watching
};

// This thread's slot, made when a task step on the task pool first hands over a resumption.
thread_local NextSlot* nextSlot = nullptr;

// Hands the resumption to this thread's slot when it is for the task pool and made by a step of a task
// that runs on the task pool itself (never one on a serial queue: what follows the step there runs as the
// queue's item), and the slot is free.
bool keepForThisThread(std::coroutine_handle<> handle, TaskContext* context) {
    static Executor* const pool = taskPool().get();
    const auto* running = trampoline.current;
    if (trampoline.active == 0 || !running || running->executor.get() != pool || context->executor.get() != pool ||
        !pool->isCurrent()) {
        return false;
    }
    if (!nextSlot) nextSlot = SlotWatcher::instance().add();
    if (!nextSlot->fill(handle, context)) return false;
    SlotWatcher::instance().filled();
    return true;
}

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
    for (;;) {
        t.current = context;
        t.depth = 0;
        ++t.active;
        handle.resume();
        --t.active;
        t.current = outerCurrent;
        t.depth = outerDepth;
        if (t.active > 0) return;
        flushDeferred(t);
        // The step has returned: what it handed to this thread's slot runs now, unless the watcher took it.
        if (!nextSlot || !nextSlot->take(handle, context)) return;
    }
}

void scheduleResume(std::coroutine_handle<> handle, TaskContext* context) {
    if (!keepForThisThread(handle, context)) post(handle, context);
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
