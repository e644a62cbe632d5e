#include "ApplicationStore/Processes/ApplicationProcess.hpp"

namespace quoril::ApplicationStore {

ApplicationProcess::ApplicationProcess(ApplicationClient::ApplicationClient application,
                                       Authentication::Authentication authentication,
                                       std::function<void(Models::DayDate)> onUpdateToday)
    : application_(std::move(application)),
      authentication_(std::move(authentication)),
      onUpdateToday_(std::move(onUpdateToday)),
      state_(ProcessState::make(application_, authentication_)) {}

std::shared_ptr<ApplicationProcess> ApplicationProcess::make(ApplicationClient::ApplicationClient application,
                                                             Authentication::Authentication authentication,
                                                             std::function<void(Models::DayDate)> onUpdateToday) {
    auto process = std::shared_ptr<ApplicationProcess>(
        new ApplicationProcess(std::move(application), std::move(authentication), std::move(onUpdateToday)));
    std::weak_ptr<ApplicationProcess> weak = process;
    process->state_->setHandlers(
        [weak](Models::CurrentUser) -> Task<void> {
            if (auto self = weak.lock()) self->start();
            co_return;
        },
        [weak]() -> Task<void> {
            if (auto self = weak.lock()) self->tasks_->cancel("today");
            co_return;
        },
        nullptr);
    process->state_->follow();
    return process;
}

void ApplicationProcess::start() {
    // A "today" task that still runs is kept: it already follows the day.
    tasks_->storedNewTask("today", std::nullopt,
                          [days = application_.today(), onUpdateToday = onUpdateToday_]() -> Task<void> {
                              auto iterator = days.makeAsyncIterator();
                              for (;;) {
                                  auto day = co_await iterator.next();
                                  if (!day) co_return;
                                  onUpdateToday(*day);
                              }
                          });
    ProcessState::cancelStoredIfStopped(*tasks_, {"today"});
}

}  // namespace quoril::ApplicationStore
