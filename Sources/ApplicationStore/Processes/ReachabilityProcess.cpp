#include "ApplicationStore/Processes/ReachabilityProcess.hpp"

#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"

namespace quoril::ApplicationStore {

ReachabilityProcess::ReachabilityProcess(ApplicationClient::ApplicationClient application,
                                         Authentication::Authentication authentication, ReachabilityClient reachability,
                                         std::function<void(bool)> reachabilityChanged)
    : reachability_(std::move(reachability)),
      reachabilityChanged_(std::move(reachabilityChanged)),
      state_(ProcessState::make(std::move(application), std::move(authentication))),
      currentStatus_(std::make_shared<Locked<bool>>(reachability_.isConnected())) {}

std::shared_ptr<ReachabilityProcess> ReachabilityProcess::make(ApplicationClient::ApplicationClient application,
                                                               Authentication::Authentication authentication,
                                                               ReachabilityClient reachability,
                                                               std::function<void(bool)> reachabilityChanged) {
    auto process = std::shared_ptr<ReachabilityProcess>(new ReachabilityProcess(
        std::move(application), std::move(authentication), std::move(reachability), std::move(reachabilityChanged)));
    std::weak_ptr<ReachabilityProcess> weak = process;
    process->state_->setHandlers(
        [weak](Models::CurrentUser) -> Task<void> {
            if (auto self = weak.lock()) self->start();
            co_return;
        },
        [weak]() -> Task<void> {
            if (auto self = weak.lock()) self->tasks_->cancelAll();
            co_return;
        },
        nullptr);
    process->state_->follow();
    return process;
}

void ReachabilityProcess::start() {
    auto values = AnyPublisher<bool, Never>(reachability_.isConnectedPublisher | removeDuplicates()) |
                  AsyncExtensions::allAsyncValues();
    tasks_->storedTask("reachability", std::nullopt,
                       [weak = weak_from_this(), values]() -> Task<void> {
                           auto self = weak.lock();
                           if (!self) co_return;
                           auto iterator = values.makeAsyncIterator();
                           for (;;) {
                               auto value = co_await iterator.next();
                               if (!value) co_return;
                               const bool changed = self->currentStatus_->access([&](bool& status) {
                                   if (status == *value) return false;
                                   status = *value;
                                   return true;
                               });
                               if (changed) self->reachabilityChanged_(*value);
                           }
                       });
    ProcessState::cancelStoredIfStopped(*tasks_, {"reachability"});
}

}  // namespace quoril::ApplicationStore
