#include "Authentication/Authentication.hpp"
#include "Authentication/StoredUserMirror.hpp"
#include "Platform/Async/TaskGroup.hpp"
#include "Synchronized/Locked.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quoril::Authentication {

using Models::CurrentAccount;

namespace {

using FoundSlot = Locked<std::optional<CurrentAccount>>;

// The time-out in nanoseconds: at least one, at most the largest double below 2^64, truncated. Beyond what
// the clock counts (about 292 years) there is no deadline at all.
std::optional<Clock::Duration> timerDuration(double seconds) {
    constexpr double cap = 18'446'744'073'709'549'568.0;
    const double nanoseconds = std::min((std::isnan(seconds) ? 0.0 : std::max(seconds, 0.000000001)) * 1e9, cap);
    const auto count = std::max<std::uint64_t>(static_cast<std::uint64_t>(nanoseconds), 1);
    if (count > static_cast<std::uint64_t>(std::numeric_limits<Clock::Duration::rep>::max())) return std::nullopt;
    return Clock::Duration(static_cast<Clock::Duration::rep>(count));
}

Task<void> waitUntilCancelled() {
    auto [never, keepOpen] = AsyncStream<int>::makeStream();
    auto iterator = never.makeAsyncIterator();
    auto next = co_await iterator.next();  // ends only when the task is cancelled
    (void)next;
}

Task<void> timer(std::shared_ptr<Clock> clock, std::optional<Clock::Duration> duration) {
    if (duration) {
        co_await TaskBase::sleep(*duration, clock);
    } else {
        co_await waitUntilCancelled();
    }
    TaskBase::checkCancellation();
    throw TimeoutError();
}

Task<void> watcher(AsyncStream<std::optional<CurrentAccount>> accounts, std::int64_t generation, FoundSlot found) {
    auto iterator = accounts.makeAsyncIterator();
    for (;;) {
        auto next = co_await iterator.next();
        if (!next) co_return;
        if (!*next || (*next)->generation <= generation) continue;
        found.access([&](std::optional<CurrentAccount>& slot) { slot = std::move(*next); });
        co_return;
    }
}

// The accounts are subscribed to at the call, so the wait needs nothing of the client once made.
Task<CurrentAccount> waitForGeneration(AsyncStream<std::optional<CurrentAccount>> accounts, std::int64_t generation,
                                       std::shared_ptr<Database::Database> database, double timeout,
                                       std::shared_ptr<Clock> clock) {
    FoundSlot found{std::nullopt};
    auto duration = timerDuration(timeout);
    auto firstToEnd = [&](TaskGroup<void>& group) -> Task<Result<void>> {
        group.addTask(timer, clock, duration);
        group.addTask(watcher, std::move(accounts), generation, found);
        auto ended = co_await group.nextResult();
        group.cancelAll();
        co_return std::move(*ended);
    };
    auto first = co_await withTaskGroup<void>(firstToEnd);
    auto account = found.access([](std::optional<CurrentAccount>& slot) { return std::move(slot); });
    if (first.isSuccess() && account) co_return std::move(*account);

    auto error = first.isSuccess() ? std::make_exception_ptr(CancellationError()) : first.error();
    if (database) countGenerationInconsistency(*database, generation);
    std::rethrow_exception(error);
}

}  // namespace

Task<CurrentAccount> Authentication::currentAccount(std::int64_t generation,
                                                    std::shared_ptr<Database::Database> database, double timeout,
                                                    std::shared_ptr<Clock> clock) const {
    return waitForGeneration(accounts(), generation, std::move(database), timeout, std::move(clock));
}

}  // namespace quoril::Authentication
