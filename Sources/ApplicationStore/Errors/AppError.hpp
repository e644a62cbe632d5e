#pragma once

#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "HTTPClient/Errors/HTTPErrorResponse.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Platform/Error/Error.hpp"

#include <optional>
#include <string>

namespace quoril::ApplicationStore {

// The user-info keys under which an error carries its texts for the user.
inline constexpr const char* localizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* localizedFailureReasonKey = "NSLocalizedFailureReason";
inline constexpr const char* localizedRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";

// The fixed errors shown to the user: each call builds a new error in the domain "VelmoraErrorDomain" with
// its code and its localized texts under the three keys above (absent texts leave their key out).
struct AppError {
    static constexpr const char* domain = "VelmoraErrorDomain";

    static Error genericError();
    static Error fileAttachmentAlreadyDownloaded();
    static Error processActivitiesError(const std::string& activityName);
    static Error signInError(const std::exception& error);
    static Error spaceIsDeletedError();
    static Error syncError();
    static Error unreachableErrorJoiningTimeline();
    static Error unknownErrorJoiningTimeline();
    static Error unsupportedLink();
    static Error missingSpaceKeyPair();
    static Error storageManagementError();
    static Error uploadAttachmentError(const HTTPClient::HTTPClientError& error);
    static Error downloadAttachmentError(const HTTPClient::HTTPClientError& error);
    // The reason is the server's or provider's message when an error body came, else the client error's
    // reason for that provider.
    static Error smartDocumentUploadError(const HTTPClient::HTTPClientError& error,
                                          const std::optional<HTTPClient::HTTPErrorResponse>& response,
                                          const Models::SmartDocument::Provider& provider);
    static Error databaseError(const Error& error, const std::string& description);
    static Error importAssetError(const std::string& name, const Error& innerError);
    static Error emailAlreadyExistsForSpace(const std::optional<std::string>& spaceName);
    static Error audioRecordingError(const std::exception& error);
    static Error couldNotLoadBrevantDependencies();
    static Error unknownBrevantError();
    static Error invalidSpaceName();
    static Error invalidAccountName();
    static Error invalidDeviceName();

    // A catalogue error from its code and three optional texts.
    static Error makeError(std::int64_t code, const char* caseName, std::optional<std::string> description,
                           std::optional<std::string> failureReason, std::optional<std::string> recoverySuggestion);
};

}  // namespace quoril::ApplicationStore
