#pragma once

#include "HTTPClient/Delegate/DelegateEvent.hpp"
#include "HTTPClient/Transfers/TaskDescription.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Completion.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

namespace quoril::HTTPClient {

// Turns the many progress reports of downloads and uploads into at most one batch per interval, holding at most
// one pending report per transfer; the last report of a finished transfer goes out at once. Both kinds of batch
// are delivered on the scheduler, so a delayed batch never lands after the final report of its transfer.
class HTTPClientDelegateBytesNotifier : public std::enable_shared_from_this<HTTPClientDelegateBytesNotifier> {
public:
    static std::shared_ptr<HTTPClientDelegateBytesNotifier> make(Scheduler::Stride delay,
                                                                 std::shared_ptr<Scheduler> scheduler);

    // Cumulative counts of the task the description names; other than downloads and uploads are ignored.
    void notify(const TaskDescription& description, std::int64_t bytes, std::int64_t totalBytes);
    // Batches of didDownloadBytes and didUploadBytes; empty batches are delivered too.
    AnyPublisher<std::vector<DelegateEvent>, Never> publisher();

private:
    struct Notification {
        enum class Kind { download, upload };
        Identifier id;
        Kind kind;
        std::int64_t bytes = 0;
        std::int64_t totalBytes = 0;
    };

    HTTPClientDelegateBytesNotifier(Scheduler::Stride delay, std::shared_ptr<Scheduler> scheduler);
    std::vector<Notification> drain();
    static std::vector<DelegateEvent> events(const std::vector<Notification>& notifications);

    Scheduler::Stride delay_;
    std::shared_ptr<PassthroughSubject<std::monostate, Never>> delayedTrigger_;
    std::shared_ptr<PassthroughSubject<std::vector<Notification>, Never>> immediateTrigger_;
    std::mutex mutex_;
    std::vector<Notification> notifications_;
    std::shared_ptr<Scheduler> scheduler_;
};

}  // namespace quoril::HTTPClient
