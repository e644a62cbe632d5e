#pragma once

#include "Authentication/Authentication.hpp"
#include "HTTPClient/Delegate/DelegateEvent.hpp"
#include "HTTPClient/Sessions/URLSession.hpp"
#include "Identifier/Identifier.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/IntegrationCredential.hpp"
#include "Models/Accounts/Notification.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Platform/Async/AnyAsyncSequence.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Net/HTTPEngine.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "UTTypeExtensions/UTType.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quoril::HTTPClient {

// The HTTP client as the rest of the system sees it: a record of operations, each carrying its own captured
// state. Copies share the captured sessions and delegates. Every operation may be called from any thread.
struct HTTPClient {
    using DelegateEvent = quoril::HTTPClient::DelegateEvent;
    using DataResponse = std::pair<Data, URLResponse>;
    using BytesResponse = std::pair<AnyAsyncSequence<Data>, URLResponse>;
    using OptionalURL = std::function<std::optional<URL>()>;

    // What lies behind a URL, without its body.
    struct Head {
        UTTypeExtensions::UTType type;
        std::int64_t expectedContentLength = -1;
        std::map<std::string, std::string> headers;

        Head(UTTypeExtensions::UTType type, std::int64_t expectedContentLength, std::map<std::string, std::string> headers)
            : type(std::move(type)), expectedContentLength(expectedContentLength), headers(std::move(headers)) {}
        bool operator==(const Head&) const = default;
        std::size_t hash() const noexcept;
    };

    std::function<URL()> httpAPIBaseURL;
    std::function<URL()> httpUploadAPIBaseURL;
    // Never fails: any failure is absent.
    std::function<Task<std::optional<Head>>(URL)> headFromURL;
    // No status is checked: a 404 is an answer like any other.
    std::function<Task<DataResponse>(Net::Request)> dataForRequest;
    std::function<Task<DataResponse>(URL)> dataFromURL;
    // The body arrives in pieces while the caller iterates it.
    std::function<Task<BytesResponse>(Net::Request)> bytesForRequest;
    std::function<Task<std::int64_t>(Models::LocalModel, URL)> downloadModelAtURL;
    std::function<Task<Models::CurrentDevice::Challenge>(Models::CurrentDevice)> registerDevice;
    std::function<Task<void>(Models::CurrentDevice::Challenge, Models::CurrentDevice, Data)> replyToDeviceChallenge;
    // Never fails: a failure is folded into the returned credential.
    std::function<Task<Models::IntegrationCredential>(Models::IntegrationCredential)> refreshIntegrationCredentials;
    std::function<Task<std::optional<Models::RemoteNotification>>(Identifier)> notificationForID;
    // −1 (with a failure event) when no task was started; never throws.
    std::function<std::int64_t(Models::InProgressDownload)> download;
    // −1 (with a failure event) when no task was started; throws when the task cannot be made (a missing body
    // file is the Cocoa error 4).
    std::function<std::int64_t(Models::InProgressUpload)> upload;
    std::function<Task<std::int64_t>()> moveInProgressSmartDocumentUploadsToBackground;
    std::function<Task<std::vector<Identifier>>()> inProgressDownloadIDs;
    std::function<Task<std::vector<Identifier>>()> inProgressUploadIDs;
    std::function<Task<std::vector<Identifier>>()> inProgressSmartDocumentUploadIDs;
    std::function<Task<void>(Models::LocalModel)> cancelModelDownload;
    std::function<Task<void>(Identifier)> cancelDownload;
    std::function<Task<void>(Identifier)> cancelUpload;
    std::function<Task<void>(Identifier)> cancelSmartDocumentUpload;
    std::function<Task<void>()> cancelAllTasks;
    std::function<void()> finishTasksAndInvalidate;
    std::function<bool(std::string)> hasURLSessionWithIdentifier;
    AnyPublisher<DelegateEvent, Never> delegate = silentDelegate();
    // What the record keeps alive besides its operations' captures: the two delegates.
    std::vector<std::shared_ptr<const void>> dependencies;

    // The full client: a foreground and a background session, each with its own delegate, and the shared session
    // for plain requests. `engine` is the process's unless a test gives one.
    static HTTPClient production(Authentication::Authentication authentication,
                                 LocalEnvironment::LocalEnvironment environment, OptionalURL lmStudioBaseURL,
                                 OptionalURL ollamaBaseURL, std::shared_ptr<Net::HTTPEngine> engine = nullptr);
    // Plain requests and notifications on the shared session; everything else answers locally.
    static HTTPClient sharedSessionOnly(Authentication::Authentication authentication,
                                        LocalEnvironment::LocalEnvironment environment,
                                        std::shared_ptr<Net::HTTPEngine> engine = nullptr);
    // Never touches the network.
    static HTTPClient noop();

    // Events that never come, and no completion either.
    static AnyPublisher<DelegateEvent, Never> silentDelegate();
};

}  // namespace quoril::HTTPClient
