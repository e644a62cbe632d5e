#include "Platform/Async/TimerService.hpp"

#include "Platform/Async/TimerTokenState.hpp"

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <thread>

namespace quoril {
namespace {

using Timer = boost::asio::basic_waitable_timer<ContinuousClock>;

// One thread that only waits for deadlines; the work itself runs on the target executor.
class TimerThread {
public:
    TimerThread() : guard_(io_.get_executor()), thread_([this] { io_.run(); }) {}

    boost::asio::io_context& context() { return io_; }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    std::thread thread_;
};

TimerThread& timerThread() {
    // Lives until the process ends: timers may be scheduled while statics are destroyed.
    static auto* const thread = new TimerThread();
    return *thread;
}

class ScheduledTimer final : public detail::TimerTokenState, public std::enable_shared_from_this<ScheduledTimer> {
public:
    ScheduledTimer(boost::asio::io_context& io, std::shared_ptr<Executor> executor, Executor::Work work)
        : timer_(io), executor_(std::move(executor)), work_(std::move(work)) {}

    void start(ContinuousClock::time_point deadline) {
        // The timer object is only touched on the timer thread.
        boost::asio::post(timer_.get_executor(), [self = shared_from_this(), deadline] {
            self->timer_.expires_at(deadline);
            self->timer_.async_wait([self](const boost::system::error_code&) { self->fire(); });
        });
    }

    void cancel() override {
        if (settled_.exchange(true)) return;
        // Wakes the wait at once, so the work (and what it holds) is released now, not at the deadline.
        boost::asio::post(timer_.get_executor(), [self = shared_from_this()] { self->timer_.cancel(); });
    }

private:
    void fire() {
        Executor::Work work = std::move(work_);
        auto executor = std::move(executor_);
        if (settled_.exchange(true)) return;
        executor->post(std::move(work));
    }

    Timer timer_;
    std::shared_ptr<Executor> executor_;
    Executor::Work work_;
    std::atomic<bool> settled_{false};
};

}  // namespace

void TimerToken::cancel() {
    if (state_) static_cast<detail::TimerTokenState*>(state_.get())->cancel();
}

TimerToken TimerService::schedule(ContinuousClock::time_point deadline, std::shared_ptr<Executor> executor,
                                  Executor::Work work) {
    auto timer = std::make_shared<ScheduledTimer>(timerThread().context(), std::move(executor), std::move(work));
    timer->start(deadline);
    return TimerToken(std::shared_ptr<detail::TimerTokenState>(timer));
}

}  // namespace quoril
