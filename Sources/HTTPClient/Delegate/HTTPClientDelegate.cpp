#include "HTTPClient/Delegate/HTTPClientDelegate.hpp"

#include "HTTPClient/Delegate/ErrorResponseDecoding.hpp"
#include "HTTPClient/Errors/HTTPErrorResponse.hpp"
#include "HTTPClient/ModelDownloads/ModelArchive.hpp"
#include "Platform/Foundation/UTF8.hpp"
#include "HTTPClient/HTTPClientLog.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Net/URLError.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <chrono>
#include <string_view>

namespace quoril::HTTPClient {

namespace {

std::string_view kindWord(const TaskDescription& description) {
    switch (description.value.index()) {
        case 0: return "download";
        case 1: return "model-download";
        case 2: return "smart-document-upload";
        case 3: return "upload";
        default: return "unknown";
    }
}

std::string text(const Data& data) {
    return std::string(data.begin(), data.end());
}

std::string bundleIdentifier(const LocalEnvironment::LocalEnvironment& environment) {
    return environment.bundleIdentifier ? environment.bundleIdentifier() : std::string();
}

Logger logger(const LocalEnvironment::LocalEnvironment& environment) {
    return httpClientLogger(environment);
}

bool isSuccess(long status) {
    return status >= 200 && status < 300;
}

}  // namespace

std::shared_ptr<HTTPClientDelegate> HTTPClientDelegate::make(LocalEnvironment::LocalEnvironment environment,
                                                             HTTPClientSubject subject,
                                                             std::shared_ptr<Scheduler> notifierScheduler) {
    auto notifier = HTTPClientDelegateBytesNotifier::make(std::chrono::seconds(1), std::move(notifierScheduler));
    auto delegate = std::shared_ptr<HTTPClientDelegate>(
        new HTTPClientDelegate(std::move(environment), std::move(subject), notifier));
    auto send = delegate->subject_.send;
    delegate->subscription_ = notifier->publisher() | sink([send](std::vector<DelegateEvent> batch) {
                                  for (auto& event : batch) send(std::move(event));
                              });
    return delegate;
}

HTTPClientDelegate::HTTPClientDelegate(LocalEnvironment::LocalEnvironment environment, HTTPClientSubject subject,
                                       std::shared_ptr<HTTPClientDelegateBytesNotifier> notifier)
    : subject_(std::move(subject)), environment_(std::move(environment)), bytesNotifier_(std::move(notifier)) {}

Net::TaskCallbacks HTTPClientDelegate::callbacks(std::shared_ptr<SessionTask> shared) {
    // The response arrives before the body; every later callback of the task reads it from here.
    std::weak_ptr<HTTPClientDelegate> weak = weak_from_this();
    Net::TaskCallbacks callbacks;
    callbacks.didReceiveResponse = [shared](const Net::Response& response) { shared->response = response; };
    callbacks.didReceiveData = [weak, shared](Data data) {
        if (auto delegate = weak.lock()) delegate->didReceiveData(*shared, data);
    };
    std::shared_ptr<std::int64_t> lastSent = std::make_shared<std::int64_t>(0);
    callbacks.didSendBodyData = [weak, shared, lastSent](std::int64_t, std::int64_t total, std::int64_t expected) {
        const std::int64_t increment = total - *lastSent;
        *lastSent = total;
        if (auto delegate = weak.lock()) delegate->didSendBodyData(*shared, increment, total, expected);
    };
    callbacks.didWriteData = [weak, shared](std::int64_t written, std::int64_t total, std::int64_t expected) {
        if (auto delegate = weak.lock()) delegate->didWriteData(*shared, written, total, expected);
    };
    callbacks.didFinishDownloading = [weak, shared](const std::filesystem::path& location) {
        if (auto delegate = weak.lock()) delegate->didFinishDownloading(*shared, location);
    };
    callbacks.didComplete = [weak, shared](const Net::Completion& completion) {
        if (completion.response) shared->response = completion.response;
        if (auto delegate = weak.lock()) delegate->didComplete(*shared, completion.error);
    };
    return callbacks;
}

void HTTPClientDelegate::didFinishEventsForBackgroundSession(const std::string& sessionDescription) {
    logger(environment_)
        .debug("finished events for background session",
               {logPublic("id", sessionDescription), logPublic("bundleID", bundleIdentifier(environment_))});
    subject_.send({DelegateEvent::DidFinishEventsForBackgroundSession{}});
}

void HTTPClientDelegate::didSendBodyData(const SessionTask& task, std::int64_t bytesSent, std::int64_t totalBytesSent,
                                         std::int64_t totalBytesExpectedToSend) {
    const TaskDescription description = task.parsedDescription();
    if (!std::holds_alternative<TaskDescription::Upload>(description.value)) return;
    logger(environment_)
        .debug("upload sent data",
               {logPublic("sessionID", task.sessionDescription), logPublic("bundleID", bundleIdentifier(environment_)),
                logPublic("taskID", task.taskIdentifier), logPublic("description", task.taskDescription.value_or("")),
                logPublic("bytesSent", bytesSent), logPublic("totalBytesSent", totalBytesSent),
                logPublic("totalBytesExpectedToSend", totalBytesExpectedToSend)});
    bytesNotifier_->notify(description, totalBytesSent, totalBytesExpectedToSend);
}

void HTTPClientDelegate::didComplete(const SessionTask& task, std::exception_ptr error) {
    if (error) return handleTaskFailure(task, error);
    if (!task.response) {
        return handleTaskFailure(task,
                                 std::make_exception_ptr(HTTPClientError(HTTPClientError::Case::missingHTTPResponse)));
    }
    const long status = task.response->statusCode;
    if (isSuccess(status)) return handleTaskSuccess(task);
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : task.response->headers) headers.emplace(name, value);
    const HTTPError httpError = HTTPError::make(status).value_or(HTTPError::unknown());
    handleTaskFailure(task, std::make_exception_ptr(HTTPClientError::httpError(httpError, std::nullopt, headers)));
}

void HTTPClientDelegate::handleTaskFailure(const SessionTask& task, std::exception_ptr error) {
    if (Net::URLError::is(error, Net::URLError::Code::cancelled)) return;
    // A failure after the acknowledgement changes nothing: the upload is stored.
    if (acknowledgedUploadTaskIDs_.erase(task.taskIdentifier) > 0) return;
    const TaskDescription description = task.parsedDescription();
    std::optional<HTTPError> httpError;
    if (task.response) httpError = HTTPError::make(task.response->statusCode);
    const auto collected = taskIDToReceivedData_.find(task.taskIdentifier);
    const std::size_t collectedBytes = collected == taskIDToReceivedData_.end() ? 0 : collected->second.size();
    // The collected body can be a user's AI answer or private server text: its size is logged, never its bytes.
    logger(environment_)
        .error(std::string(kindWord(description)) + " error",
               {logPublic("sessionID", task.sessionDescription), logPublic("bundleID", bundleIdentifier(environment_)),
                logPublic("taskID", task.taskIdentifier), logPublic("description", task.taskDescription.value_or("")),
                logPublic("statusCode", httpError ? httpError->statusCode() : 0),
                logPublic("bodyBytes", collectedBytes), logPublic("error", errorText(error))});

    const PlatformError platformError = PlatformError::from(error);
    std::optional<std::string> collectedText;
    if (collected != taskIDToReceivedData_.end()) {
        std::string body = text(collected->second);
        if (isValidUTF8(body)) collectedText = std::move(body);
    }

    if (auto download = std::get_if<TaskDescription::Download>(&description.value)) {
        subject_.send({DelegateEvent::DidFailDownload{download->id, HTTPClientError::sessionTaskFailed(platformError),
                                                      collectedText}});
        clearState(task);
    } else if (auto model = std::get_if<TaskDescription::ModelDownload>(&description.value)) {
        subject_.send({DelegateEvent::DidFailModelDownload{
            model->model, HTTPClientError::sessionTaskFailed(platformError), collectedText}});
        clearState(task);
    } else if (auto smartDocument = std::get_if<TaskDescription::SmartDocumentUpload>(&description.value)) {
        std::optional<HTTPClientError> clientError;
        try {
            std::rethrow_exception(error);
        } catch (const HTTPClientError& thrown) {
            clientError = thrown;
        } catch (...) {
        }
        std::optional<HTTPErrorResponse> errorResponse;
        if (collected != taskIDToReceivedData_.end())
            errorResponse = decodeErrorResponse(smartDocument->provider, smartDocument->kind, collected->second);
        subject_.send({DelegateEvent::DidFailSmartDocumentUpload{
            smartDocument->id, clientError.value_or(HTTPClientError::sessionTaskFailed(platformError)),
            std::move(errorResponse)}});
        clearState(task);
    } else if (auto upload = std::get_if<TaskDescription::Upload>(&description.value)) {
        std::optional<HTTPErrorResponse> errorResponse;
        if (collected != taskIDToReceivedData_.end()) {
            const std::string body = text(collected->second);
            try {
                errorResponse = VelmoraHTTPErrorResponse::fromJSON(JSON::decode(body));
            } catch (const std::exception&) {
                if (isValidUTF8(body)) errorResponse = VelmoraHTTPErrorResponse{0, body, body};
            }
        }
        subject_.send({DelegateEvent::DidFailUpload{upload->id, HTTPClientError::sessionTaskFailed(platformError),
                                                    std::move(errorResponse)}});
        clearState(task);
    }
}

void HTTPClientDelegate::handleTaskSuccess(const SessionTask& task) {
    const TaskDescription description = task.parsedDescription();
    logger(environment_)
        .debug(std::string(kindWord(description)) + " finished",
               {logPublic("sessionID", task.sessionDescription), logPublic("bundleID", bundleIdentifier(environment_)),
                logPublic("taskID", task.taskIdentifier), logPublic("description", task.taskDescription.value_or(""))});
    // An acknowledged upload was finished when "{}" arrived. Any other body (or none) on a success status is not
    // the server's acknowledgement: report it, so the upload is tried again rather than left waiting for ever.
    if (auto upload = std::get_if<TaskDescription::Upload>(&description.value)) {
        if (acknowledgedUploadTaskIDs_.erase(task.taskIdentifier) > 0) return;
        subject_.send({DelegateEvent::DidFailUpload{
            upload->id, HTTPClientError(HTTPClientError::Case::invalidResponseData), std::nullopt}});
        clearState(task);
    }
}

void HTTPClientDelegate::didReceiveData(const SessionTask& task, const Data& data) {
    const TaskDescription description = task.parsedDescription();
    // Received bytes may be a user's AI answer: only their count is logged.
    logger(environment_)
        .debug(std::string(kindWord(description)) + " did receive data",
               {logPublic("sessionID", task.sessionDescription), logPublic("bundleID", bundleIdentifier(environment_)),
                logPublic("taskID", task.taskIdentifier), logPublic("description", task.taskDescription.value_or("")),
                logPublic("bytes", data.size())});
    if (std::holds_alternative<TaskDescription::SmartDocumentUpload>(description.value)) {
        Data& collected = taskIDToReceivedData_[task.taskIdentifier];
        collected.insert(collected.end(), data.begin(), data.end());
    } else if (auto upload = std::get_if<TaskDescription::Upload>(&description.value)) {
        Data& collected = taskIDToReceivedData_[task.taskIdentifier];
        collected.insert(collected.end(), data.begin(), data.end());
        if (text(collected) == "{}") {
            acknowledgedUploadTaskIDs_.insert(task.taskIdentifier);
            subject_.send({DelegateEvent::DidFinishUpload{upload->id}});
            clearState(task);
        }
    } else if (std::holds_alternative<TaskDescription::Download>(description.value) ||
               std::holds_alternative<TaskDescription::ModelDownload>(description.value)) {
        std::string received;
        if (auto collected = taskIDToReceivedData_.find(task.taskIdentifier); collected != taskIDToReceivedData_.end())
            received = text(collected->second);
        received += text(data);
        handleTaskFailure(task, std::make_exception_ptr(HTTPClientError::unknownDownloadError(repairedUTF8(received))));
    }
}

void HTTPClientDelegate::didFinishDownloading(const SessionTask& task, const std::filesystem::path& location) {
    if (task.response && (task.response->statusCode < 200 || task.response->statusCode > 399)) return;
    const TaskDescription description = task.parsedDescription();
    const std::initializer_list<LogField> fields = {
        logPublic("sessionID", task.sessionDescription), logPublic("bundleID", bundleIdentifier(environment_)),
        logPublic("taskID", task.taskIdentifier), logPublic("description", task.taskDescription.value_or(""))};
    logger(environment_).debug("finish download", fields);
    if (auto download = std::get_if<TaskDescription::Download>(&description.value)) {
        const std::string id = download->id.base64URLEncodedString();
        try {
            const FileSystem fileSystem = environment_.fileSystem();
            const FileURL destination = fileSystem.urlForInProgressDownload(id);
            fileSystem.createDirectoryForInProgressDownload(id);
            fileSystem.moveItem(FileURL::file(location), destination);
            subject_.send({DelegateEvent::DidFinishDownload{download->id, destination.path()}});
        } catch (...) {
            logger(environment_).error("error copying download", fields);
            subject_.send({DelegateEvent::DidFailDownload{
                download->id, HTTPClientError::copyingFailed(PlatformError::from(std::current_exception())),
                std::nullopt}});
        }
    } else if (auto model = std::get_if<TaskDescription::ModelDownload>(&description.value)) {
        finishModelDownload(model->model, location);
    } else {
        logger(environment_).error("finish invalid download", fields);
    }
}

void HTTPClientDelegate::finishModelDownload(const Models::LocalModel& model, const std::filesystem::path& archive) {
    const std::string rawValue(model.rawValue());
    try {
        const FileSystem fileSystem = environment_.fileSystem();
        const std::filesystem::path destination = fileSystem.directoryForLocalLLM(rawValue).path().parent_path();
        std::error_code sizeError;
        const auto zipSize = std::filesystem::file_size(archive, sizeError);
        logger(environment_)
            .debug("model-download start unzip",
                   {logPublic("model", rawValue), logPublic("zip", archive.string()),
                    logPublic("zipSize", sizeError ? 0 : static_cast<std::int64_t>(zipSize)),
                    logPublic("destination", destination.string())});
        const std::vector<std::string> names = ModelArchive::install(fileSystem, archive, destination, model);
        std::string joined;
        for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
        logger(environment_)
            .debug("model-download finish unzip",
                   {logPublic("model", rawValue), logPublic("fileCount", names.size()), logPublic("files", joined)});
        subject_.send({DelegateEvent::DidFinishModelDownload{model}});
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logger(environment_)
            .error("model-download fail unzip", {logPublic("model", rawValue), logPublic("error", errorText(error))});
        subject_.send({DelegateEvent::DidFailModelDownload{
            model, HTTPClientError::copyingFailed(PlatformError::from(error)), std::nullopt}});
    }
}

void HTTPClientDelegate::didWriteData(const SessionTask& task, std::int64_t bytesWritten,
                                      std::int64_t totalBytesWritten, std::int64_t totalBytesExpectedToWrite) {
    const TaskDescription description = task.parsedDescription();
    const std::initializer_list<LogField> fields = {
        logPublic("sessionID", task.sessionDescription), logPublic("bundleID", bundleIdentifier(environment_)),
        logPublic("taskID", task.taskIdentifier), logPublic("description", task.taskDescription.value_or(""))};
    if (std::holds_alternative<TaskDescription::Download>(description.value)) {
        logger(environment_).debug("downloaded data", fields);
        bytesNotifier_->notify(description, totalBytesWritten, totalBytesExpectedToWrite);
    } else if (auto model = std::get_if<TaskDescription::ModelDownload>(&description.value)) {
        logger(environment_).debug("downloaded data", fields);
        subject_.send(
            {DelegateEvent::DidDownloadModelBytes{model->model, totalBytesWritten, totalBytesExpectedToWrite}});
    } else {
        logger(environment_).error("downloaded invalid data", fields);
    }
    (void)bytesWritten;
}

std::string HTTPClientDelegate::receivedText(const SessionTask& task) const {
    auto found = taskIDToReceivedData_.find(task.taskIdentifier);
    if (found == taskIDToReceivedData_.end()) return {};
    std::string body = text(found->second);
    return isValidUTF8(body) ? body : std::string();
}

void HTTPClientDelegate::clearState(const SessionTask& task) {
    taskIDToReceivedData_.erase(task.taskIdentifier);
    taskIDToIncompleteData_.erase(task.taskIdentifier);
    streamingSmartDocumentTaskIDs_.erase(task.taskIdentifier);
}

}  // namespace quoril::HTTPClient
