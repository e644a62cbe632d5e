#pragma once

#include "Phoenix/Message.hpp"
#include "Phoenix/Push.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/TimerService.hpp"
#include "Synchronized/Locked.hpp"

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quoril::Phoenix {

// The socket's outbox. Pushes wait while no connection is open; once it is, topics take turns (one push
// each, join pushes first within a topic). One timer fails every push at its deadline with TimeoutError.
// Every state change is one short critical section; waiters are resumed only after the lock is released.
class PushBuffer : public std::enable_shared_from_this<PushBuffer> {
public:
    static std::shared_ptr<PushBuffer> make(std::shared_ptr<Clock> clock);
    PushBuffer(const PushBuffer&) = delete;
    PushBuffer& operator=(const PushBuffer&) = delete;
    // Fails every push and the waiting sending loop with CancellationError.
    ~PushBuffer();

    // Returns once the socket has written the push.
    Task<void> send(std::shared_ptr<Push> push);
    // Returns the first incoming message whose ref is the push's ref.
    Task<Message> request(std::shared_ptr<Push> push);
    // The sending loop's next push, moved into flight; waits while idle or empty. One caller at a time.
    Task<std::shared_ptr<Push>> next();
    // Up to `limit` more pushes, moved into flight in the order next would hand them over; none while idle.
    // Never waits: the sending loop takes what is there after next returned.
    std::vector<std::shared_ptr<Push>> takeReady(std::size_t limit);

    // A connection opened: pushes may go out.
    void activate();
    // Releases a sending loop waiting in next with CancellationError.
    void cancelNext();
    void didSend(const std::shared_ptr<Push>& push);
    void didReceive(const Message& message);
    // Moves a taken push that cannot be written yet back to the front of its topic.
    bool putBack(const std::shared_ptr<Push>& push);
    // The connection closed: the pushes in flight fail with the error (CancellationError when none);
    // buffered pushes wait for the next activate.
    void pause(std::exception_ptr error = nullptr);
    // Fails every push, the waiting loop and every later append with the error; the first error stays.
    void cancelAll(std::exception_ptr error = nullptr);

    // How many pushes wait in the buffer and in flight (for tests and diagnostics).
    std::size_t count() const;

private:
    struct Waiter {
        std::optional<CheckedThrowingContinuation<void>> sent;
        std::optional<CheckedThrowingContinuation<Message>> replied;
        void fail(const std::exception_ptr& error) const;
    };
    using Entry = std::pair<std::shared_ptr<Push>, Waiter>;
    struct Group {
        std::string topic;
        std::deque<Entry> entries;
    };
    enum class Phase { idle, active, terminal };
    struct Loop {
        CheckedThrowingContinuation<std::shared_ptr<Push>> continuation;
        std::shared_ptr<bool> cancelled;  // the flag of the next call that waits
    };
    struct Timer {
        Clock::Instant date;
        TimerToken token;
    };
    struct State {
        std::optional<Loop> loop;
        Phase phase = Phase::idle;
        std::vector<Entry> inFlight;
        std::deque<Group> buffer;
        std::exception_ptr terminalError;
        // Pushes whose caller was cancelled before their append, and expired pushes; held weakly so that
        // the map never keeps a finished push.
        std::map<std::weak_ptr<Push>, std::exception_ptr, std::owner_less<std::weak_ptr<Push>>> errored;
        std::optional<Timer> timer;
    };
    struct Append;
    struct AppendCancel;
    struct NextBody;
    struct NextCancel;

    explicit PushBuffer(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), state_(State{}) {}

    void armTimer(Clock::Instant deadline);
    void armTimerLocked(State& state, Clock::Instant deadline, std::vector<TimerToken>& cancelled);
    void expire();
    void append(const std::shared_ptr<Push>& push, Waiter waiter);
    void removeForCancellation(const std::shared_ptr<Push>& push);

    static void appendToBuffer(State& state, Entry entry);
    static void putBackIntoBuffer(State& state, Entry entry);
    static std::optional<Entry> takeFromBuffer(State& state);
    static std::optional<Entry> removeFromBuffer(State& state, const std::shared_ptr<Push>& push);

    const std::shared_ptr<Clock> clock_;
    Locked<State> state_;
};

}  // namespace quoril::Phoenix
