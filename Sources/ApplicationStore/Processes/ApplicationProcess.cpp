#include "ApplicationStore/Processes/ApplicationProcess.hpp"

namespace quoril::ApplicationStore {

namespace {

Task<void> followToday(ApplicationClient::ApplicationClient application, ApplicationProcess::OnUpdateToday onUpdateToday) {
    auto days = application.today();
    auto iterator = days.makeAsyncIterator();
    for (;;) {
        auto day = co_await iterator.next();
        if (!day || TaskBase::isCancelled()) co_return;
        onUpdateToday(*day);
    }
}

}  // namespace

ApplicationProcess::ApplicationProcess(ApplicationClient::ApplicationClient application,
                                       Authentication::Authentication authentication,
                                       RunningState runningState, OnUpdateToday onUpdateToday)
    : application_(std::move(application)),
      authentication_(std::move(authentication)),
      onUpdateToday_(std::move(onUpdateToday)),
      state_(ProcessState::make(application_, authentication_,
                                [runningState = std::move(runningState)] {
                                    return runningState.waitForInitialSyncCompletion();
                                })) {
    // The handlers hold the task store weakly: they may outlive the process in a task of the state's.
    std::weak_ptr<AsyncExtensions::TaskStore> tasks = tasks_;
    state_->configure(
        [tasks, application = application_, onUpdateToday = onUpdateToday_](Models::CurrentUser) -> Task<void> {
            if (auto store = tasks.lock()) {
                store->storedNewTask("today", std::nullopt,
                                     [application, onUpdateToday] { return followToday(application, onUpdateToday); });
            }
            co_return;
        },
        [tasks]() -> Task<void> {
            if (auto store = tasks.lock()) store->cancel("today");
            co_return;
        },
        false, false);
    state_->follow();
}

ApplicationProcess::~ApplicationProcess() {
    tasks_->cancelAll();
}

}  // namespace quoril::ApplicationStore
