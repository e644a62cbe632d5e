#include "Platform/Async/Clock.hpp"

namespace quoril {
namespace {

class Continuous final : public Clock {
public:
    Instant now() const override { return ContinuousClock::now(); }
    TimerToken schedule(Instant deadline, std::shared_ptr<Executor> executor, Executor::Work work) override {
        return TimerService::schedule(deadline, std::move(executor), std::move(work));
    }
};

}  // namespace

std::shared_ptr<Clock> Clock::continuous() {
    static auto* const clock = new std::shared_ptr<Clock>(std::make_shared<Continuous>());
    return *clock;
}

}  // namespace quoril
