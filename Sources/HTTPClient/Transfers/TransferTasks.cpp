#include "HTTPClient/Transfers/TransferTasks.hpp"

#include "Authentication/Authentication.hpp"
#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "HTTPClient/HTTPClientLog.hpp"
#include "HTTPClient/ModelDownloads/ModelArchive.hpp"
#include "HTTPClient/Requests/BinaryTransferRequests.hpp"
#include "HTTPClient/Requests/ConnectNonce.hpp"
#include "HTTPClient/Requests/SettingsURLs.hpp"

#include <set>

namespace quoril::HTTPClient::TransferTasks {

namespace {

using Kind = TaskDescription::TaskKind;

std::string nonceFor(const Models::CurrentDevice& device) {
    try {
        return makeConnectNonce(device.signingKeyPair.privateKey);
    } catch (...) {
        return failedConnectNonce;
    }
}

// Downloads arrive in the container's own temporary folder, never the system's shared one.
Net::TaskOptions downloadOptions(const LocalEnvironment::LocalEnvironment& environment) {
    return Net::TaskOptions{environment.fileSystem().baseDir().path() / "tmp" / "downloads"};
}

std::int64_t start(const LocalEnvironment::LocalEnvironment& environment, HTTPSession& session, Net::Request request,
                   Kind kind, const TaskDescription& description, Net::TaskOptions options, std::string_view line) {
    auto urlSession = session.currentSession();
    const auto text = description.text();
    const auto task = urlSession->makeTask(std::move(request), kind, text, std::move(options));
    httpClientLogger(environment).debug(line, {logPublic("id", task.taskIdentifier),
                                               logPublic("description", text.value_or(""))});
    urlSession->resume(task.taskIdentifier);
    return task.taskIdentifier;
}

template <typename Case>
std::vector<Identifier> idsOf(const std::vector<URLSession::Task>& tasks) {
    std::vector<Identifier> ids;
    std::set<Identifier> kept;
    for (const auto& task : tasks) {
        const auto description = TaskDescription::parse(task.taskDescription, task.kind);
        const auto* wanted = std::get_if<Case>(&description.value);
        if (wanted && kept.insert(wanted->id).second) ids.push_back(wanted->id);
    }
    return ids;
}

template <typename Case>
std::vector<Identifier> listed(const Sessions& sessions, Kind kind) {
    auto tasksOf = [kind](const HTTPSession& session) {
        auto byKind = session.tasksByKind();
        return kind == Kind::download ? byKind.downloadTasks : byKind.uploadTasks;
    };
    auto ids = idsOf<Case>(tasksOf(*sessions.foreground));
    auto more = idsOf<Case>(tasksOf(*sessions.background));
    ids.insert(ids.end(), more.begin(), more.end());
    return ids;
}

// Cancels the tasks of `kind` whose description is `Case` of the identifier, on every session of F and B.
template <typename Case>
void cancelMatching(const Sessions& sessions, Kind kind, const Identifier& id) {
    for (const auto* session : {sessions.foreground.get(), sessions.background.get()}) {
        for (const auto& urlSession : session->allSessions()) {
            for (const auto& task : urlSession->allTasks()) {
                if (task.kind != kind) continue;
                const auto description = TaskDescription::parse(task.taskDescription, task.kind);
                const auto* match = std::get_if<Case>(&description.value);
                if (match && match->id == id) urlSession->cancel(task.taskIdentifier);
            }
        }
    }
}

}  // namespace

std::int64_t download(const Authentication::Authentication& authentication,
                      const LocalEnvironment::LocalEnvironment& environment, const HTTPClientSubject& events,
                      HTTPSession& background, const Models::InProgressDownload& download) {
    const auto device = authentication.currentDevice();
    if (!device) {
        events.send({DelegateEvent::DidFailDownload{download.id, HTTPClientError(HTTPClientError::Case::notSignedIn),
                                                    std::nullopt}});
        return -1;
    }
    try {
        const URL base = settingsURL(environment.settingsStore().httpAPIBaseURL());
        auto request = BinaryTransferRequests::download(base, device->id, download.attachmentID, nonceFor(*device));
        return start(environment, background, std::move(request), Kind::download,
                     TaskDescription{TaskDescription::Download{download.id}}, downloadOptions(environment),
                     "download started");
    } catch (...) {
        // An identifier that cannot be a path component, or an engine that refuses the request: the transfer
        // fails like any other download, and the side effect retries it.
        const auto error = PlatformError::from(std::current_exception());
        events.send({DelegateEvent::DidFailDownload{download.id, HTTPClientError::sessionTaskFailed(error),
                                                    std::nullopt}});
        return -1;
    }
}

std::int64_t upload(const Authentication::Authentication& authentication,
                    const LocalEnvironment::LocalEnvironment& environment, const HTTPClientSubject& events,
                    HTTPSession& background, const Models::InProgressUpload& upload) {
    const auto device = authentication.currentDevice();
    if (!device) {
        events.send({DelegateEvent::DidFailUpload{upload.id, HTTPClientError(HTTPClientError::Case::notSignedIn),
                                                  std::nullopt}});
        return -1;
    }
    const auto fileSystem = environment.fileSystem();
    const URL base = settingsURL(environment.settingsStore().httpUploadAPIBaseURL());
    const auto bodyFile = fileSystem.fileURL(upload.relativePath).path();
    auto request = BinaryTransferRequests::upload(base, device->id, bodyFile, nonceFor(*device));
    return start(environment, background, std::move(request), Kind::upload,
                 TaskDescription{TaskDescription::Upload{upload.id}}, {}, "upload started");
}

std::int64_t downloadModel(const LocalEnvironment::LocalEnvironment& environment, HTTPSession& background,
                           const Models::LocalModel& model, const URL& url) {
    return start(environment, background, ModelArchive::request(url), Kind::download,
                 TaskDescription{TaskDescription::ModelDownload{model}}, downloadOptions(environment),
                 "model download started");
}

Task<std::vector<Identifier>> inProgressDownloadIDs(Sessions sessions) {
    co_return listed<TaskDescription::Download>(sessions, Kind::download);
}

Task<std::vector<Identifier>> inProgressUploadIDs(Sessions sessions) {
    co_return listed<TaskDescription::Upload>(sessions, Kind::upload);
}

Task<std::vector<Identifier>> inProgressSmartDocumentUploadIDs(Sessions sessions) {
    co_return listed<TaskDescription::SmartDocumentUpload>(sessions, Kind::upload);
}

Task<void> cancelDownload(Sessions sessions, Identifier id) {
    cancelMatching<TaskDescription::Download>(sessions, Kind::download, id);
    co_return;
}

Task<void> cancelUpload(Sessions sessions, Identifier id) {
    cancelMatching<TaskDescription::Upload>(sessions, Kind::upload, id);
    co_return;
}

Task<void> cancelSmartDocumentUpload(Sessions sessions, Identifier id) {
    cancelMatching<TaskDescription::SmartDocumentUpload>(sessions, Kind::upload, id);
    co_return;
}

Task<void> cancelModelDownload(std::shared_ptr<HTTPSession> background, Models::LocalModel model) {
    for (const auto& urlSession : background->allSessions()) {
        for (const auto& task : urlSession->allTasks()) {
            if (task.kind != Kind::download) continue;
            const auto description = TaskDescription::parse(task.taskDescription, task.kind);
            const auto* match = std::get_if<TaskDescription::ModelDownload>(&description.value);
            if (match && match->model.rawValue() == model.rawValue()) urlSession->cancel(task.taskIdentifier);
        }
    }
    co_return;
}

Task<std::int64_t> moveInProgressSmartDocumentUploadsToBackground(Sessions sessions) {
    std::int64_t cancelled = 0;
    for (const auto& urlSession : sessions.foreground->allSessions()) {
        for (const auto& task : urlSession->allTasks()) {
            const auto description = TaskDescription::parse(task.taskDescription, task.kind);
            if (!std::holds_alternative<TaskDescription::SmartDocumentUpload>(description.value)) continue;
            urlSession->cancel(task.taskIdentifier);
            ++cancelled;
        }
    }
    for (const auto& urlSession : sessions.background->allSessions()) {
        for (const auto& task : urlSession->allTasks()) {
            const auto description = TaskDescription::parse(task.taskDescription, task.kind);
            if (std::holds_alternative<TaskDescription::SmartDocumentUpload>(description.value))
                urlSession->resume(task.taskIdentifier);
        }
    }
    co_return cancelled;
}

Task<void> cancelAllTasks(Sessions sessions) {
    for (const auto* session : {sessions.foreground.get(), sessions.background.get()}) {
        for (const auto& urlSession : session->allSessions()) {
            for (const auto& task : urlSession->allTasks()) urlSession->cancel(task.taskIdentifier);
        }
    }
    co_return;
}

}  // namespace quoril::HTTPClient::TransferTasks
