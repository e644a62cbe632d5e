#pragma once

#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <memory>

namespace quoril::CombineExtensions {

// The scheduler of user-interface work: all work runs on the main executor, but work asked for as soon as
// possible by code already running there runs at once, inside the call, rather than queued behind the
// current work. Delayed and repeating work always goes through the main executor's own scheduler.
class UIScheduler final : public Scheduler {
public:
    // The one instance.
    static const std::shared_ptr<UIScheduler>& shared();

    Time now() const override { return main_->now(); }
    Stride minimumTolerance() const override { return main_->minimumTolerance(); }
    void schedule(Action action) override;
    void schedule(Time date, Stride tolerance, Action action) override;
    AnyCancellable schedule(Time date, Stride interval, Stride tolerance, Action action) override;

private:
    UIScheduler();

    const std::shared_ptr<ExecutorScheduler> main_;
};

}  // namespace quoril::CombineExtensions
