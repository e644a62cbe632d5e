#include "HTTPClient/HTTPClient.hpp"

#include "HTTPClient/Delegate/HTTPClientDelegate.hpp"
#include "HTTPClient/Delegate/HTTPClientSubject.hpp"
#include "HTTPClient/Requests/GenericRequests.hpp"
#include "HTTPClient/Requests/MakerAPI.hpp"
#include "HTTPClient/Requests/SettingsURLs.hpp"
#include "HTTPClient/Sessions/HTTPSession.hpp"
#include "HTTPClient/Transfers/TransferTasks.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Reactive/Empty.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Merge.hpp"

#include <functional>

namespace quoril::HTTPClient {

namespace {

// Where noop's plain responses say they come from when a request names no URL; never reached.
constexpr const char* productWebSiteURL = "https://www.velmora.invalid/";

// The process's session for plain requests: no delegate, its own queue for the engine's callbacks.
std::shared_ptr<URLSession> sharedURLSession(const std::shared_ptr<Net::HTTPEngine>& engine) {
    auto make = [](std::shared_ptr<Net::HTTPEngine> onEngine) {
        return URLSession::make({}, "shared", nullptr, makeSerialQueue("app.velmora.httpclient.sharedsession"),
                                std::move(onEngine));
    };
    if (engine) return make(engine);
    static const std::shared_ptr<URLSession> shared = make(Net::HTTPEngine::shared());
    return shared;
}

Task<void> nothing() {
    co_return;
}

template <typename T>
Task<T> atOnce(T value) {
    co_return value;
}

Models::CurrentDevice::Challenge localChallenge(const Models::CurrentDevice& device) {
    return {device.id, Data(64, 1)};
}

Task<HTTPClient::DataResponse> plainAnswer(std::string url) {
    const std::string body = R"({"status": "ok"})";
    co_return HTTPClient::DataResponse{Data(body.begin(), body.end()),
                                       URLResponse{url.empty() ? productWebSiteURL : std::move(url), 16, std::nullopt, std::nullopt}};
}

Task<HTTPClient::BytesResponse> emptyBytes(std::string url) {
    auto [stream, continuation] = AsyncThrowingStream<Data>::makeStream();
    continuation.finish();
    co_return HTTPClient::BytesResponse{AnyAsyncSequence<Data>(std::move(stream)),
                                        URLResponse{url.empty() ? productWebSiteURL : std::move(url), 0, std::nullopt, std::nullopt}};
}

// Everything that does not touch the network, as noop and sharedSessionOnly share it.
HTTPClient inert() {
    HTTPClient client;
    client.httpAPIBaseURL = [] { return *URL::fromString("/"); };
    client.httpUploadAPIBaseURL = client.httpAPIBaseURL;
    client.headFromURL = [](URL) { return atOnce(std::optional<HTTPClient::Head>()); };
    client.dataForRequest = [](Net::Request request) { return plainAnswer(request.url); };
    client.dataFromURL = [](URL url) { return plainAnswer(url.absoluteString()); };
    client.bytesForRequest = [](Net::Request request) { return emptyBytes(request.url); };
    client.downloadModelAtURL = [](Models::LocalModel, URL) { return atOnce<std::int64_t>(-1); };
    client.registerDevice = [](Models::CurrentDevice device) { return atOnce(localChallenge(device)); };
    client.replyToDeviceChallenge = [](Models::CurrentDevice::Challenge, Models::CurrentDevice, Data) {
        return nothing();
    };
    client.refreshIntegrationCredentials = [](Models::IntegrationCredential credential) {
        return atOnce(std::move(credential));
    };
    client.notificationForID = [](Identifier) { return atOnce(std::optional<Models::RemoteNotification>()); };
    client.download = [](Models::InProgressDownload) -> std::int64_t { return -1; };
    client.upload = [](Models::InProgressUpload) -> std::int64_t { return -1; };
    client.moveInProgressSmartDocumentUploadsToBackground = [] { return atOnce<std::int64_t>(0); };
    client.inProgressDownloadIDs = [] { return atOnce(std::vector<Identifier>()); };
    client.inProgressUploadIDs = client.inProgressDownloadIDs;
    client.inProgressSmartDocumentUploadIDs = client.inProgressDownloadIDs;
    client.cancelModelDownload = [](Models::LocalModel) { return nothing(); };
    client.cancelDownload = [](Identifier) { return nothing(); };
    client.cancelUpload = client.cancelDownload;
    client.cancelSmartDocumentUpload = client.cancelDownload;
    client.cancelAllTasks = [] { return nothing(); };
    client.finishTasksAndInvalidate = [] {};
    client.hasURLSessionWithIdentifier = [](std::string) { return false; };
    return client;
}

Task<void> cancelEveryTask(std::shared_ptr<URLSession> session) {
    for (const auto& task : session->allTasks()) session->cancel(task.taskIdentifier);
    co_return;
}

// The plain requests on the shared session, as production and sharedSessionOnly share them.
void bindSharedSession(HTTPClient& client, const LocalEnvironment::LocalEnvironment& environment,
                       const std::shared_ptr<URLSession>& shared) {
    client.httpAPIBaseURL = [environment] { return settingsURL(environment.settingsStore().httpAPIBaseURL()); };
    client.httpUploadAPIBaseURL = [environment] {
        return settingsURL(environment.settingsStore().httpUploadAPIBaseURL());
    };
    client.headFromURL = [shared](URL url) { return GenericRequests::headFromURL(shared, std::move(url)); };
    client.dataForRequest = [shared](Net::Request request) { return shared->data(std::move(request)); };
    client.dataFromURL = [shared](URL url) { return shared->data(GenericRequests::requestForURL(url)); };
    client.bytesForRequest = [shared](Net::Request request) { return shared->bytes(std::move(request)); };
}

}  // namespace

AnyPublisher<DelegateEvent, Never> HTTPClient::silentDelegate() {
    return eraseToAnyPublisher(Empty<DelegateEvent, Never>(false));
}

std::size_t HTTPClient::Head::hash() const noexcept {
    std::size_t seed = std::hash<std::string>()(type.identifier());
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::int64_t>()(expectedContentLength));
    // The map is ordered, so the hash does not depend on the order in which the fields came.
    for (const auto& [name, value] : headers) {
        mix(std::hash<std::string>()(name));
        mix(std::hash<std::string>()(value));
    }
    return seed;
}

HTTPClient HTTPClient::production(Authentication::Authentication authentication,
                                  LocalEnvironment::LocalEnvironment environment, OptionalURL lmStudioBaseURL,
                                  OptionalURL ollamaBaseURL, std::shared_ptr<Net::HTTPEngine> engine) {
    // The two local-server URLs are only read by the smart-document start, which the AI subsystems provide.
    (void)lmStudioBaseURL;
    (void)ollamaBaseURL;
    if (!engine) engine = Net::HTTPEngine::shared();
    const std::string groupIdentifier = environment.applicationGroupIdentifier();
    const std::string bundleIdentifier = environment.bundleIdentifier();
    const std::string backgroundIdentifier = environment.backgroundURLSessionIdentifier();
    const auto shared = sharedURLSession(engine);

    auto notifierScheduler = [] { return ExecutorScheduler::make(makeSerialQueue("app.velmora.httpclient.notifier")); };
    const HTTPClientSubject subjectF = HTTPClientSubject::make();
    auto delegateF = HTTPClientDelegate::make(environment, subjectF, notifierScheduler());
    auto foreground = std::make_shared<HTTPSession>(HTTPSession::Foreground{bundleIdentifier, delegateF}, engine);

    const HTTPClientSubject subjectB = HTTPClientSubject::make();
    auto delegateB = HTTPClientDelegate::make(environment, subjectB, notifierScheduler());
    auto background = std::make_shared<HTTPSession>(
        groupIdentifier.empty()
            ? HTTPSession::Kind(HTTPSession::Foreground{bundleIdentifier, delegateB})
            : HTTPSession::Kind(HTTPSession::Background{bundleIdentifier, groupIdentifier, backgroundIdentifier,
                                                        delegateB}),
        engine);
    const TransferTasks::Sessions both{foreground, background};

    HTTPClient client;
    bindSharedSession(client, environment, shared);
    client.downloadModelAtURL = [environment, background](Models::LocalModel model, URL url) {
        return atOnce(TransferTasks::downloadModel(environment, *background, model, url));
    };
    client.registerDevice = [environment, foreground](Models::CurrentDevice device) {
        return MakerAPI::registerDevice(environment, foreground, std::move(device));
    };
    client.replyToDeviceChallenge = [environment, foreground](Models::CurrentDevice::Challenge challenge,
                                                              Models::CurrentDevice device, Data signature) {
        return MakerAPI::replyToDeviceChallenge(environment, foreground, std::move(challenge), std::move(device),
                                                std::move(signature));
    };
    client.refreshIntegrationCredentials = [environment, foreground](Models::IntegrationCredential credential) {
        return MakerAPI::refreshIntegrationCredentials(environment, foreground, std::move(credential));
    };
    client.notificationForID = [authentication, environment, shared](Identifier id) {
        return MakerAPI::notificationForID(authentication, environment, shared, std::move(id));
    };
    client.download = [authentication, subjectB, environment, background](Models::InProgressDownload download) {
        return TransferTasks::download(authentication, environment, subjectB, *background, download);
    };
    client.upload = [authentication, subjectB, environment, background](Models::InProgressUpload upload) {
        return TransferTasks::upload(authentication, environment, subjectB, *background, upload);
    };
    client.moveInProgressSmartDocumentUploadsToBackground = [both] {
        return TransferTasks::moveInProgressSmartDocumentUploadsToBackground(both);
    };
    client.inProgressDownloadIDs = [both] { return TransferTasks::inProgressDownloadIDs(both); };
    client.inProgressUploadIDs = [both] { return TransferTasks::inProgressUploadIDs(both); };
    client.inProgressSmartDocumentUploadIDs = [both] { return TransferTasks::inProgressSmartDocumentUploadIDs(both); };
    client.cancelModelDownload = [background](Models::LocalModel model) {
        return TransferTasks::cancelModelDownload(background, std::move(model));
    };
    client.cancelDownload = [both](Identifier id) { return TransferTasks::cancelDownload(both, std::move(id)); };
    client.cancelUpload = [both](Identifier id) { return TransferTasks::cancelUpload(both, std::move(id)); };
    client.cancelSmartDocumentUpload = [both](Identifier id) {
        return TransferTasks::cancelSmartDocumentUpload(both, std::move(id));
    };
    client.cancelAllTasks = [both] { return TransferTasks::cancelAllTasks(both); };
    client.finishTasksAndInvalidate = [foreground] { foreground->invalidateCurrentSession(); };
    client.hasURLSessionWithIdentifier = [background, foreground](std::string identifier) {
        return background->hasIdentifier(identifier) || foreground->hasIdentifier(identifier);
    };
    client.delegate = subjectF.publisher() | merge(subjectB.publisher());
    client.dependencies = {delegateF, delegateB};
    return client;
}

HTTPClient HTTPClient::sharedSessionOnly(Authentication::Authentication authentication,
                                         LocalEnvironment::LocalEnvironment environment,
                                         std::shared_ptr<Net::HTTPEngine> engine) {
    const auto shared = sharedURLSession(engine);
    HTTPClient client = inert();
    bindSharedSession(client, environment, shared);
    client.notificationForID = [authentication, environment, shared](Identifier id) {
        return MakerAPI::notificationForID(authentication, environment, shared, std::move(id));
    };
    client.cancelAllTasks = [shared] { return cancelEveryTask(shared); };
    return client;
}

HTTPClient HTTPClient::noop() {
    return inert();
}

}  // namespace quoril::HTTPClient
