#include "HTTPClient/Delegate/HTTPClientDelegateBytesNotifier.hpp"

#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/Merge.hpp"
#include "Platform/Reactive/ReceiveOn.hpp"
#include "Platform/Reactive/Throttle.hpp"

#include <algorithm>

namespace quoril::HTTPClient {

std::shared_ptr<HTTPClientDelegateBytesNotifier> HTTPClientDelegateBytesNotifier::make(
    Scheduler::Stride delay, std::shared_ptr<Scheduler> scheduler) {
    return std::shared_ptr<HTTPClientDelegateBytesNotifier>(
        new HTTPClientDelegateBytesNotifier(delay, std::move(scheduler)));
}

HTTPClientDelegateBytesNotifier::HTTPClientDelegateBytesNotifier(Scheduler::Stride delay,
                                                                 std::shared_ptr<Scheduler> scheduler)
    : delay_(delay),
      delayedTrigger_(PassthroughSubject<std::monostate, Never>::make()),
      immediateTrigger_(PassthroughSubject<std::vector<Notification>, Never>::make()),
      scheduler_(std::move(scheduler)) {}

void HTTPClientDelegateBytesNotifier::notify(const TaskDescription& description, std::int64_t bytes,
                                             std::int64_t totalBytes) {
    std::optional<Notification> made;
    if (auto download = std::get_if<TaskDescription::Download>(&description.value)) {
        made = Notification{download->id, Notification::Kind::download, bytes, totalBytes};
    } else if (auto upload = std::get_if<TaskDescription::Upload>(&description.value)) {
        made = Notification{upload->id, Notification::Kind::upload, bytes, totalBytes};
    } else {
        return;
    }
    const Notification notification = *made;
    const auto sameTransfer = [&](const Notification& pending) { return pending.id == notification.id; };
    if (bytes == totalBytes) {
        {
            std::lock_guard lock(mutex_);
            std::erase_if(notifications_, sameTransfer);
        }
        immediateTrigger_->send({notification});
        return;
    }
    {
        std::lock_guard lock(mutex_);
        auto pending = std::find_if(notifications_.begin(), notifications_.end(), sameTransfer);
        if (pending == notifications_.end())
            notifications_.push_back(notification);
        else
            *pending = notification;
    }
    delayedTrigger_->send(std::monostate{});
}

std::vector<HTTPClientDelegateBytesNotifier::Notification> HTTPClientDelegateBytesNotifier::drain() {
    std::lock_guard lock(mutex_);
    return std::exchange(notifications_, {});
}

std::vector<DelegateEvent> HTTPClientDelegateBytesNotifier::events(const std::vector<Notification>& notifications) {
    std::vector<DelegateEvent> events;
    events.reserve(notifications.size());
    for (const auto& notification : notifications) {
        if (notification.kind == Notification::Kind::download) {
            events.push_back(
                {DelegateEvent::DidDownloadBytes{notification.id, notification.bytes, notification.totalBytes}});
        } else {
            events.push_back(
                {DelegateEvent::DidUploadBytes{notification.id, notification.bytes, notification.totalBytes}});
        }
    }
    return events;
}

AnyPublisher<std::vector<DelegateEvent>, Never> HTTPClientDelegateBytesNotifier::publisher() {
    std::weak_ptr<HTTPClientDelegateBytesNotifier> weak = weak_from_this();
    auto drained = delayedTrigger_ | throttle(delay_, scheduler_, true) | map([weak](std::monostate) {
                       auto notifier = weak.lock();
                       return notifier ? notifier->drain() : std::vector<Notification>{};
                   });
    // The final report hops onto the same queue as the drains: a drain that took an older report of the transfer
    // delivers it before the final one.
    auto immediate = immediateTrigger_ | receiveOn(scheduler_);
    return eraseToAnyPublisher(std::move(drained) | merge(std::move(immediate)) |
                               map([weak](const std::vector<Notification>& notifications) {
                                   return weak.lock() ? events(notifications) : std::vector<DelegateEvent>{};
                               }));
}

}  // namespace quoril::HTTPClient
