#include "ApplicationStore/Commands/LocalModelCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "ApplicationStore/Helpers/DeviceChannel.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/WebAddress.hpp"
#include "Localization/Localization.hpp"
#include "PhoenixClient/DeviceChannelEvents.hpp"
#include "Platform/Net/URLError.hpp"


namespace quoril::ApplicationStore {

using Localization::localized;

namespace {

namespace Events = PhoenixClient::DeviceChannelEvents;

const Logger& log() {
    static const Logger made = Logs::makeLog("download-or-delete-local-llm");
    return made;
}

const char* keyStem(DownloadLocalLLMError::Case errorCase) {
    switch (errorCase) {
        case DownloadLocalLLMError::Case::downloadFailed: return "download_local_llm_download_failed_error_";
        case DownloadLocalLLMError::Case::insufficientDiskSpace:
            return "download_local_llm_insufficient_disk_space_error_";
        case DownloadLocalLLMError::Case::invalidResponse: return "download_local_llm_invalid_response_error_";
    }
    return "";
}

const char* downloadCaseName(DownloadLocalLLMError::Case errorCase) {
    switch (errorCase) {
        case DownloadLocalLLMError::Case::downloadFailed: return "downloadFailed";
        case DownloadLocalLLMError::Case::insufficientDiskSpace: return "insufficientDiskSpace";
        case DownloadLocalLLMError::Case::invalidResponse: return "invalidResponse";
    }
    return "";
}

// A cancelled task, or the cancelled transfer of the HTTP client.
bool isCancelled(const std::exception_ptr& error) {
    return isCancellation(error) || Net::URLError::is(error, Net::URLError::Code::cancelled);
}

Task<void> cancelDownload(const HTTPClient::HTTPClient& httpClient, Models::LocalModel model) {
    Task<void> cancelling = httpClient.cancelModelDownload(std::move(model));
    co_await std::move(cancelling);
}

}  // namespace

DownloadLocalLLMError::DownloadLocalLLMError(Case errorCase)
    : Error("DownloadLocalLLMError", static_cast<std::int64_t>(errorCase), downloadCaseName(errorCase)), case_(errorCase) {}

std::optional<std::string> DownloadLocalLLMError::errorDescription() const {
    return localized(std::string(keyStem(case_)) + "description");
}

std::optional<std::string> DownloadLocalLLMError::failureReason() const {
    return localized(std::string(keyStem(case_)) + "failure_reason");
}

std::optional<std::string> DownloadLocalLLMError::recoverySuggestion() const {
    return localized(std::string(keyStem(case_)) + "recovery_suggestion");
}

std::int64_t requiredFreeBytes(const Models::LocalModel& model) {
    // Room for the archive and for what it unpacks to: twice the model's size on disk.
    const auto named = model.namedCase();
    if (!named) return 0;
    return 2 * Models::LocalFamily::row(*named).byteSizeOnDisk;
}

URL modelDownloadURL(const JSON& reply, bool allowsPlainHTTP) {
    const std::string* text = reply.stringValue(Events::modelURLField);
    const auto url = text ? URL::fromString(*text) : std::nullopt;
    if (!url) throw DownloadLocalLLMError(DownloadLocalLLMError::Case::invalidResponse);
    const auto scheme = url->scheme();
    const auto host = url->host();
    const bool schemeTaken = scheme && isWebScheme(*scheme, allowsPlainHTTP);
    if (!schemeTaken || !host || host->empty()) throw DownloadLocalLLMError(DownloadLocalLLMError::Case::invalidResponse);
    return *url;
}

namespace Command {

Task<void> downloadLocalLLM(Models::LocalModel model, Authentication::Authentication authentication,
                            FileSystem fileSystem, std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                            HTTPClient::HTTPClient httpClient, Perform perform, LocalModelDownloadOptions options) {
    const auto device = authentication.currentDevice();
    if (!device) co_return;
    const std::string name(model.rawValue());
    std::exception_ptr failure;
    try {
        // A download of this model still running would write into the directory removed below, beside the
        // new one: it is stopped first.
        Task<void> stopping = cancelDownload(httpClient, model);
        co_await std::move(stopping);
        fileSystem.removeDirectoryForLocalLLM(name);
        const std::int64_t available = options.availableBytes ? options.availableBytes() : fileSystem.availableBytes();
        if (requiredFreeBytes(model) >= available) {
            throw DownloadLocalLLMError(DownloadLocalLLMError::Case::insufficientDiskSpace);
        }
        Command::perform(perform, iOSAppAction::DidStartDownloadingLocalModel{model});
        Task<Phoenix::Channel> joining = joinDeviceChannel(socket, device->id);
        Phoenix::Channel channel = co_await std::move(joining);
        Task<JSON> asking = channel.request(std::string(Events::getModelDownloadURL),
                                            JSON::dictionary({{Events::modelField, JSON(name)}}));
        const JSON reply = co_await std::move(asking);
        const URL url = modelDownloadURL(reply, options.allowsPlainHTTP);
        Task<std::int64_t> scheduling = httpClient.downloadModelAtURL(model, url);
        const std::int64_t task = co_await std::move(scheduling);
        (void)task;  // the HTTP client owns the download from here
        log().debug("scheduled local LLM download", {logPublic("name", name)});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    const bool cancelled = isCancelled(failure);
    log().error("download local LLM",
                {logPublic("name", name), logPublic("error", cancelled ? std::string("cancel") : errorDescription(failure))});
    try {
        Task<void> stopping = cancelDownload(httpClient, model);
        co_await std::move(stopping);
    } catch (...) {
        // A cancelled task may not wait again; the failure is what gets reported.
    }
    if (cancelled) co_return;
    Command::perform(perform, iOSAppAction::DidFailToDownloadLocalModel{
                                  model, std::make_exception_ptr(CommandError(
                                             failure, localized("download_local_llm_error_description")))});
}

Task<void> deleteLocalLLM(Models::LocalModel model, Authentication::Authentication authentication,
                          std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient,
                          ExposeThisMacWorkflow::Environment environment, Perform perform) {
    const std::string name(model.rawValue());
    // No running download may write into the directory once it is gone.
    Task<void> stopping = cancelDownload(httpClient, model);
    co_await std::move(stopping);
    try {
        environment.fileSystem.removeDirectoryForLocalLLM(name);
    } catch (...) {
        const auto failure = std::current_exception();
        log().error("delete local LLM", {logPublic("name", name), logPublic("error", errorDescription(failure))});
        showCommandError(perform, failure, "delete_local_llm_error_description");
        co_return;
    }
    log().debug("delete local LLM", {logPublic("name", name)});
    if (!authentication.currentUser()) co_return;
    Task<void> exposing = ExposeThisMacWorkflow::runIfNeeded(std::move(authentication), std::move(database),
                                                             std::move(environment));
    co_await std::move(exposing);
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
