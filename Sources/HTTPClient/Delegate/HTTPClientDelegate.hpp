#pragma once

#include "HTTPClient/Delegate/HTTPClientDelegateBytesNotifier.hpp"
#include "HTTPClient/Delegate/HTTPClientSubject.hpp"
#include "HTTPClient/Transfers/TaskDescription.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Net/HTTPEngine.hpp"
#include "Platform/Reactive/AnyCancellable.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quoril::HTTPClient {

// What the delegate reads of a session's task when one of its callbacks runs.
struct SessionTask {
    std::string sessionDescription;
    std::int64_t taskIdentifier = 0;
    std::optional<std::string> taskDescription;
    TaskDescription::TaskKind kind = TaskDescription::TaskKind::data;
    std::optional<Net::Response> response;

    TaskDescription parsedDescription() const { return TaskDescription::parse(taskDescription, kind); }
};

// Receives every callback of one URL session and turns it into delegate events. It only observes, records and
// reports: it never starts, cancels or retries a task. Callbacks run on the session's delegate queue, one at a
// time, so the per-task state carries no lock.
class HTTPClientDelegate : public std::enable_shared_from_this<HTTPClientDelegate> {
public:
    static std::shared_ptr<HTTPClientDelegate> make(LocalEnvironment::LocalEnvironment environment,
                                                    HTTPClientSubject subject,
                                                    std::shared_ptr<Scheduler> notifierScheduler);

    const HTTPClientSubject& subject() const noexcept { return subject_; }

    // The engine's callbacks of one task, bound to this delegate (held weakly). The task's record is shared, so
    // that its identifier can be filled in once the engine has named it.
    Net::TaskCallbacks callbacks(std::shared_ptr<SessionTask> task);

    void didFinishEventsForBackgroundSession(const std::string& sessionDescription);
    void didSendBodyData(const SessionTask& task, std::int64_t bytesSent, std::int64_t totalBytesSent,
                         std::int64_t totalBytesExpectedToSend);
    void didComplete(const SessionTask& task, std::exception_ptr error);
    void didReceiveData(const SessionTask& task, const Data& data);
    void didFinishDownloading(const SessionTask& task, const std::filesystem::path& location);
    void didWriteData(const SessionTask& task, std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                      std::int64_t totalBytesExpectedToWrite);

    // The collected body as UTF-8; empty when there is none or it is not UTF-8.
    std::string receivedText(const SessionTask& task) const;
    void clearState(const SessionTask& task);

private:
    HTTPClientDelegate(LocalEnvironment::LocalEnvironment environment, HTTPClientSubject subject,
                       std::shared_ptr<HTTPClientDelegateBytesNotifier> notifier);
    void handleTaskFailure(const SessionTask& task, std::exception_ptr error);
    void handleTaskSuccess(const SessionTask& task);
    // Unpacks a finished model archive into the local-model directory.
    void finishModelDownload(const Models::LocalModel& model, const std::filesystem::path& archive);

    HTTPClientSubject subject_;
    LocalEnvironment::LocalEnvironment environment_;
    std::map<std::int64_t, Data> taskIDToReceivedData_;
    std::map<std::int64_t, Data> taskIDToIncompleteData_;
    std::set<std::int64_t> finishedStreamingTaskIDs_;
    std::set<std::int64_t> failedStreamingTaskIDs_;
    std::set<std::int64_t> streamingSmartDocumentTaskIDs_;
    // Uploads whose "{}" arrived, until their completion.
    std::set<std::int64_t> acknowledgedUploadTaskIDs_;
    std::shared_ptr<HTTPClientDelegateBytesNotifier> bytesNotifier_;
    AnyCancellable subscription_;
};

}  // namespace quoril::HTTPClient
