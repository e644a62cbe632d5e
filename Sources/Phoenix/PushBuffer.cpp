#include "Phoenix/PushBuffer.hpp"

#include "Platform/Async/TaskCancellationHandler.hpp"
#include "Platform/Error/Error.hpp"

#include <algorithm>
#include <chrono>

namespace quoril::Phoenix {
namespace {

std::exception_ptr cancellation() {
    return std::make_exception_ptr(CancellationError());
}

std::exception_ptr timeout() {
    return std::make_exception_ptr(TimeoutError());
}

// A join push goes before the first push that is not a join; any other push at the end.
template <typename Container, typename Entry>
void insertByJoinRule(Container& entries, Entry entry) {
    if (!entry.first->isJoin()) {
        entries.push_back(std::move(entry));
        return;
    }
    const auto firstOther = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return !e.first->isJoin(); });
    entries.insert(firstOther, std::move(entry));
}

}  // namespace

void PushBuffer::Waiter::fail(const std::exception_ptr& error) const {
    if (sent) sent->resumeThrowing(error);
    if (replied) replied->resumeThrowing(error);
}

struct PushBuffer::Append {
    std::weak_ptr<PushBuffer> buffer;
    std::shared_ptr<Push> push;
    template <typename Continuation>
    void operator()(Continuation continuation) {
        Waiter waiter;
        if constexpr (std::is_same_v<Continuation, CheckedThrowingContinuation<void>>) {
            waiter.sent = continuation;
        } else {
            waiter.replied = continuation;
        }
        auto self = buffer.lock();
        if (!self) return waiter.fail(cancellation());
        self->append(push, std::move(waiter));
    }
};

struct PushBuffer::AppendCancel {
    std::weak_ptr<PushBuffer> buffer;
    std::shared_ptr<Push> push;
    void operator()() const {
        if (auto self = buffer.lock()) self->removeForCancellation(push);
    }
};

struct PushBuffer::NextBody {
    std::weak_ptr<PushBuffer> buffer;
    std::shared_ptr<bool> cancelled;
    void operator()(CheckedThrowingContinuation<std::shared_ptr<Push>> continuation) const {
        auto self = buffer.lock();
        if (!self) return continuation.resumeThrowing(cancellation());
        std::exception_ptr error;
        std::shared_ptr<Push> taken;
        std::optional<Loop> replaced;
        self->state_.access([&](State& state) {
            if (*cancelled) {
                error = cancellation();
            } else if (state.phase == Phase::terminal) {
                error = state.terminalError;
            } else if (state.phase == Phase::active && !state.buffer.empty()) {
                auto entry = takeFromBuffer(state);
                taken = entry->first;
                state.inFlight.push_back(std::move(*entry));
            } else {
                // A second waiting loop would be a caller's fault: the older one is released.
                replaced = std::exchange(state.loop, Loop{continuation, cancelled});
            }
        });
        if (replaced) replaced->continuation.resumeThrowing(cancellation());
        if (error) return continuation.resumeThrowing(error);
        if (taken) continuation.resume(std::move(taken));
    }
};

struct PushBuffer::NextCancel {
    std::weak_ptr<PushBuffer> buffer;
    std::shared_ptr<bool> cancelled;
    void operator()() const {
        auto self = buffer.lock();
        if (!self) return;
        std::optional<Loop> loop;
        std::vector<Entry> inFlight;
        self->state_.access([&](State& state) {
            *cancelled = true;
            if (state.loop && state.loop->cancelled == cancelled) loop = std::exchange(state.loop, std::nullopt);
            if (state.phase == Phase::active) {
                inFlight.swap(state.inFlight);
                state.phase = Phase::idle;
            }
        });
        for (const auto& entry : inFlight) entry.second.fail(cancellation());
        if (loop) loop->continuation.resumeThrowing(cancellation());
    }
};

std::shared_ptr<PushBuffer> PushBuffer::make(std::shared_ptr<Clock> clock) {
    return std::shared_ptr<PushBuffer>(new PushBuffer(std::move(clock)));
}

PushBuffer::~PushBuffer() {
    cancelAll();
}

Task<void> PushBuffer::send(std::shared_ptr<Push> push) {
    armTimer(push->timeout());
    AppendCancel onCancel{weak_from_this(), push};
    Append body{weak_from_this(), push};
    auto waiting = [](Append body) -> Task<void> { co_await withCheckedThrowingContinuation<void>(body); };
    auto sending = withTaskCancellationHandler(waiting(std::move(body)), onCancel);
    co_await std::move(sending);
}

Task<Message> PushBuffer::request(std::shared_ptr<Push> push) {
    armTimer(push->timeout());
    AppendCancel onCancel{weak_from_this(), push};
    Append body{weak_from_this(), push};
    auto waiting = [](Append body) -> Task<Message> {
        auto reply = co_await withCheckedThrowingContinuation<Message>(body);
        co_return reply;
    };
    auto requesting = withTaskCancellationHandler(waiting(std::move(body)), onCancel);
    auto reply = co_await std::move(requesting);
    co_return reply;
}

Task<std::shared_ptr<Push>> PushBuffer::next() {
    auto cancelled = std::make_shared<bool>(false);
    NextCancel onCancel{weak_from_this(), cancelled};
    NextBody body{weak_from_this(), cancelled};
    auto waiting = [](NextBody body) -> Task<std::shared_ptr<Push>> {
        auto push = co_await withCheckedThrowingContinuation<std::shared_ptr<Push>>(body);
        co_return push;
    };
    auto taking = withTaskCancellationHandler(waiting(std::move(body)), onCancel);
    auto push = co_await std::move(taking);
    co_return push;
}

std::vector<std::shared_ptr<Push>> PushBuffer::takeReady(std::size_t limit) {
    std::vector<std::shared_ptr<Push>> taken;
    state_.access([&](State& state) {
        if (state.phase != Phase::active) return;
        while (taken.size() < limit) {
            auto entry = takeFromBuffer(state);
            if (!entry) break;
            taken.push_back(entry->first);
            state.inFlight.push_back(std::move(*entry));
        }
    });
    return taken;
}

void PushBuffer::append(const std::shared_ptr<Push>& push, Waiter waiter) {
    std::exception_ptr error;
    std::optional<Loop> loop;
    state_.access([&](State& state) {
        const auto recorded = state.errored.find(push);
        if (recorded != state.errored.end()) {
            error = recorded->second;
            state.errored.erase(recorded);
        } else if (state.loop && state.phase == Phase::active) {
            insertByJoinRule(state.inFlight, Entry{push, waiter});
            loop = std::exchange(state.loop, std::nullopt);
        } else if (state.phase == Phase::terminal) {
            error = state.terminalError;
        } else {
            appendToBuffer(state, Entry{push, waiter});
        }
    });
    if (error) return waiter.fail(error);
    if (loop) loop->continuation.resume(push);
}

void PushBuffer::removeForCancellation(const std::shared_ptr<Push>& push) {
    std::optional<Waiter> found;
    state_.access([&](State& state) {
        if (state.phase == Phase::active) {
            const auto inFlight = std::find_if(state.inFlight.begin(), state.inFlight.end(),
                                               [&](const Entry& entry) { return entry.first == push; });
            if (inFlight != state.inFlight.end()) {
                found = inFlight->second;
                state.inFlight.erase(inFlight);
            }
        }
        if (!found && state.phase != Phase::terminal) {
            if (auto removed = removeFromBuffer(state, push)) found = removed->second;
        }
        if (!found) state.errored[push] = cancellation();
    });
    if (found) found->fail(cancellation());
}

void PushBuffer::activate() {
    std::optional<Loop> loop;
    std::shared_ptr<Push> taken;
    state_.access([&](State& state) {
        if (state.phase != Phase::idle) return;
        state.phase = Phase::active;
        state.inFlight.clear();
        if (state.loop && !state.buffer.empty()) {
            auto entry = takeFromBuffer(state);
            taken = entry->first;
            state.inFlight.push_back(std::move(*entry));
            loop = std::exchange(state.loop, std::nullopt);
        }
    });
    if (loop) loop->continuation.resume(std::move(taken));
}

void PushBuffer::cancelNext() {
    std::optional<Loop> loop;
    state_.access([&](State& state) { loop = std::exchange(state.loop, std::nullopt); });
    if (loop) loop->continuation.resumeThrowing(cancellation());
}

void PushBuffer::didSend(const std::shared_ptr<Push>& push) {
    std::optional<Waiter> finished;
    state_.access([&](State& state) {
        if (state.phase != Phase::active) return;
        const auto found = std::find_if(state.inFlight.begin(), state.inFlight.end(),
                                        [&](const Entry& entry) { return entry.first == push; });
        if (found == state.inFlight.end() || !found->second.sent) return;
        finished = found->second;
        state.inFlight.erase(found);
    });
    if (finished) finished->sent->resume();
}

void PushBuffer::didReceive(const Message& message) {
    if (!message.ref) return;
    std::optional<Waiter> finished;
    state_.access([&](State& state) {
        if (state.phase != Phase::active) return;
        const auto found = std::find_if(state.inFlight.begin(), state.inFlight.end(),
                                        [&](const Entry& entry) { return entry.first->ref() == message.ref; });
        if (found == state.inFlight.end() || !found->second.replied) return;
        finished = found->second;
        state.inFlight.erase(found);
    });
    if (finished) finished->replied->resume(message);
}

bool PushBuffer::putBack(const std::shared_ptr<Push>& push) {
    return state_.access([&](State& state) {
        if (state.phase == Phase::terminal) return false;
        if (state.phase == Phase::active) {
            const auto found = std::find_if(state.inFlight.begin(), state.inFlight.end(),
                                            [&](const Entry& entry) { return entry.first == push; });
            if (found != state.inFlight.end()) {
                auto entry = std::move(*found);
                state.inFlight.erase(found);
                putBackIntoBuffer(state, std::move(entry));
                return true;
            }
        }
        for (const auto& group : state.buffer) {
            if (group.topic != push->topic()) continue;
            return std::any_of(group.entries.begin(), group.entries.end(),
                               [&](const Entry& entry) { return entry.first == push; });
        }
        return false;
    });
}

void PushBuffer::pause(std::exception_ptr error) {
    std::vector<Entry> inFlight;
    state_.access([&](State& state) {
        if (state.phase != Phase::active) return;
        inFlight.swap(state.inFlight);
        state.phase = Phase::idle;
    });
    const auto failure = error ? error : cancellation();
    for (const auto& entry : inFlight) entry.second.fail(failure);
}

void PushBuffer::cancelAll(std::exception_ptr error) {
    const auto failure = error ? error : cancellation();
    std::vector<Waiter> waiters;
    std::optional<Loop> loop;
    std::optional<Timer> timer;
    state_.access([&](State& state) {
        if (state.phase != Phase::terminal) {
            for (auto& entry : state.inFlight) waiters.push_back(std::move(entry.second));
            for (auto& group : state.buffer) {
                for (auto& entry : group.entries) waiters.push_back(std::move(entry.second));
            }
            state.inFlight.clear();
            state.buffer.clear();
            state.phase = Phase::terminal;
            state.terminalError = failure;
        }
        loop = std::exchange(state.loop, std::nullopt);
        timer = std::exchange(state.timer, std::nullopt);
    });
    if (timer) timer->token.cancel();
    for (const auto& waiter : waiters) waiter.fail(failure);
    if (loop) loop->continuation.resumeThrowing(failure);
}

std::size_t PushBuffer::count() const {
    return state_.access([](const State& state) {
        std::size_t total = state.inFlight.size();
        for (const auto& group : state.buffer) total += group.entries.size();
        return total;
    });
}

void PushBuffer::armTimer(Clock::Instant deadline) {
    std::vector<TimerToken> cancelled;
    state_.access([&](State& state) { armTimerLocked(state, deadline, cancelled); });
    for (auto& token : cancelled) token.cancel();
}

void PushBuffer::armTimerLocked(State& state, Clock::Instant deadline, std::vector<TimerToken>& cancelled) {
    if (state.timer && state.timer->date <= deadline) return;
    if (state.timer) cancelled.push_back(std::move(state.timer->token));
    // One wake-up at most an hour away: a later deadline is reached in steps.
    const auto now = clock_->now();
    const auto sleep = std::clamp<Clock::Duration>(deadline > now ? deadline - now : Clock::Duration::zero(),
                                                   std::chrono::nanoseconds(1), std::chrono::hours(1));
    std::weak_ptr<PushBuffer> weak = weak_from_this();
    auto token = clock_->schedule(now + sleep, taskPool(), [weak] {
        if (auto self = weak.lock()) self->expire();
    });
    state.timer = Timer{deadline, std::move(token)};
}

void PushBuffer::expire() {
    std::vector<Waiter> expired;
    std::vector<TimerToken> cancelled;
    state_.access([&](State& state) {
        const auto now = clock_->now();
        state.timer.reset();
        std::erase_if(state.errored, [](const auto& entry) { return entry.first.expired(); });
        const auto isDue = [&](const Entry& entry) { return entry.first->timeout() <= now; };
        const auto collect = [&](auto& entries) {
            for (auto& entry : entries) {
                if (!isDue(entry)) continue;
                state.errored[entry.first] = timeout();
                expired.push_back(entry.second);
            }
            std::erase_if(entries, isDue);
        };
        collect(state.inFlight);
        for (auto& group : state.buffer) collect(group.entries);
        std::erase_if(state.buffer, [](const Group& group) { return group.entries.empty(); });

        std::optional<Clock::Instant> earliest;
        const auto consider = [&](const Entry& entry) {
            if (!earliest || entry.first->timeout() < *earliest) earliest = entry.first->timeout();
        };
        if (state.phase == Phase::active) std::for_each(state.inFlight.begin(), state.inFlight.end(), consider);
        if (state.phase != Phase::terminal) {
            for (const auto& group : state.buffer) std::for_each(group.entries.begin(), group.entries.end(), consider);
        }
        if (earliest) armTimerLocked(state, *earliest, cancelled);
    });
    for (auto& token : cancelled) token.cancel();
    for (const auto& waiter : expired) waiter.fail(timeout());
}

void PushBuffer::appendToBuffer(State& state, Entry entry) {
    for (auto& group : state.buffer) {
        if (group.topic == entry.first->topic()) return insertByJoinRule(group.entries, std::move(entry));
    }
    Group group{entry.first->topic(), {}};
    group.entries.push_back(std::move(entry));
    state.buffer.push_back(std::move(group));
}

void PushBuffer::putBackIntoBuffer(State& state, Entry entry) {
    for (auto& group : state.buffer) {
        if (group.topic != entry.first->topic()) continue;
        if (entry.first->isJoin()) {
            group.entries.push_front(std::move(entry));
        } else {
            // Ahead of every other non-join push of its topic.
            const auto firstOther = std::find_if(group.entries.begin(), group.entries.end(),
                                                 [](const Entry& e) { return !e.first->isJoin(); });
            group.entries.insert(firstOther, std::move(entry));
        }
        return;
    }
    Group group{entry.first->topic(), {}};
    group.entries.push_back(std::move(entry));
    state.buffer.push_back(std::move(group));
}

std::optional<PushBuffer::Entry> PushBuffer::takeFromBuffer(State& state) {
    if (state.buffer.empty()) return std::nullopt;
    auto group = std::move(state.buffer.front());
    state.buffer.pop_front();
    auto entry = std::move(group.entries.front());
    group.entries.pop_front();
    if (!group.entries.empty()) state.buffer.push_back(std::move(group));
    return entry;
}

std::optional<PushBuffer::Entry> PushBuffer::removeFromBuffer(State& state, const std::shared_ptr<Push>& push) {
    for (auto group = state.buffer.begin(); group != state.buffer.end(); ++group) {
        if (group->topic != push->topic()) continue;
        const auto found = std::find_if(group->entries.begin(), group->entries.end(),
                                        [&](const Entry& entry) { return entry.first == push; });
        if (found == group->entries.end()) return std::nullopt;
        auto entry = std::move(*found);
        group->entries.erase(found);
        auto rest = std::move(*group);
        state.buffer.erase(group);
        if (!rest.entries.empty()) state.buffer.push_back(std::move(rest));
        return entry;
    }
    return std::nullopt;
}

}  // namespace quoril::Phoenix
