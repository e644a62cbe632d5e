#include "CombineExtensions/UIScheduler.hpp"

namespace quoril::CombineExtensions {

const std::shared_ptr<UIScheduler>& UIScheduler::shared() {
    // Lives until the process ends: work may be scheduled while statics are destroyed.
    static auto* const instance = new std::shared_ptr<UIScheduler>(new UIScheduler());
    return *instance;
}

UIScheduler::UIScheduler() : main_(ExecutorScheduler::make(mainExecutor())) {}

void UIScheduler::schedule(Action action) {
    if (mainExecutor()->isCurrent()) {
        action();
        return;
    }
    main_->schedule(std::move(action));
}

void UIScheduler::schedule(Time date, Stride tolerance, Action action) {
    main_->schedule(date, tolerance, std::move(action));
}

AnyCancellable UIScheduler::schedule(Time date, Stride interval, Stride tolerance, Action action) {
    return main_->schedule(date, interval, tolerance, std::move(action));
}

}  // namespace quoril::CombineExtensions
