#include "ApplicationStore/Errors/AppError.hpp"

#include "ApplicationStore/Errors/UserReadable.hpp"
#include "Localization/Localization.hpp"

namespace quoril::ApplicationStore {

namespace {

using Localization::localized;

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

// The first non-empty of the error's recovery suggestion, failure reason and description.
std::optional<std::string> firstText(const std::exception& error) {
    const auto form = errorForm(error);
    if (auto text = nonEmpty(form.localizedRecoverySuggestion())) return text;
    if (auto text = nonEmpty(form.localizedFailureReason())) return text;
    return nonEmpty(form.localizedDescription());
}

}  // namespace

Error AppError::makeError(std::int64_t code, const char* caseName, std::optional<std::string> description,
                          std::optional<std::string> failureReason, std::optional<std::string> recoverySuggestion) {
    Error::UserInfo userInfo;
    if (description) userInfo[localizedDescriptionKey] = std::move(*description);
    if (failureReason) userInfo[localizedFailureReasonKey] = std::move(*failureReason);
    if (recoverySuggestion) userInfo[localizedRecoverySuggestionKey] = std::move(*recoverySuggestion);
    return Error(domain, code, caseName, std::move(userInfo));
}

Error AppError::genericError() {
    return makeError(1, "genericError", localized("generic_error_description"), std::nullopt,
                     localized("generic_error_recovery"));
}

Error AppError::fileAttachmentAlreadyDownloaded() {
    return makeError(10000, "fileAttachmentAlreadyDownloaded", localized("item_already_downloaded_error_description"),
                     localized("item_already_downloaded_error_failure_reason"), std::nullopt);
}

Error AppError::processActivitiesError(const std::string& activityName) {
    return makeError(10001, "processActivitiesError", localized("process_activities_description"),
                     localized("process_activity_failure_reason_%@", {activityName}),
                     localized("process_activities_recovery"));
}

Error AppError::signInError(const std::exception& error) {
    return makeError(10002, "signInError", localized("sign_in_error_description"), firstText(error),
                     localized("sign_in_error_recovery"));
}

Error AppError::spaceIsDeletedError() {
    return makeError(10003, "spaceIsDeletedError", localized("space_is_deleted_error_description"),
                     localized("space_is_deleted_failure_reason"), std::nullopt);
}

Error AppError::syncError() {
    return makeError(10004, "syncError", localized("sync_error_description"), localized("sync_error_failure_reason"),
                     localized("sync_error_recovery"));
}

Error AppError::unreachableErrorJoiningTimeline() {
    return makeError(10005, "unreachableErrorJoiningTimeline", localized("unknown_join_timeline_error_description"),
                     std::nullopt, localized("join_timeline_via_link_unreachable_error_recovery_suggestion"));
}

Error AppError::unknownErrorJoiningTimeline() {
    return makeError(10005, "unknownErrorJoiningTimeline", localized("unknown_join_timeline_error_description"),
                     std::nullopt, localized("unknown_join_timeline_error_recovery"));
}

Error AppError::unsupportedLink() {
    return makeError(10006, "unsupportedLink", localized("unsupported_link_error_description"), std::nullopt,
                     localized("unsupported_link_error_recovery"));
}

Error AppError::missingSpaceKeyPair() {
    return makeError(10007, "missingSpaceKeyPair", localized("space_key_pair_missing_error_description"), std::nullopt,
                     localized("space_key_pair_missing_error_recovery"));
}

Error AppError::storageManagementError() {
    return makeError(10009, "storageManagementError", localized("storage_management_error_description"),
                     localized("storage_management_failure_reason"), std::nullopt);
}

Error AppError::uploadAttachmentError(const HTTPClient::HTTPClientError& error) {
    return makeError(10010, "uploadAttachmentError", localized("attachment_upload_error_description"),
                     error.failureReason(), error.recoverySuggestion());
}

Error AppError::downloadAttachmentError(const HTTPClient::HTTPClientError& error) {
    return makeError(10011, "downloadAttachmentError", localized("attachment_download_error_description"),
                     error.failureReason(), error.recoverySuggestion());
}

Error AppError::smartDocumentUploadError(const HTTPClient::HTTPClientError& error,
                                         const std::optional<HTTPClient::HTTPErrorResponse>& response,
                                         const Models::SmartDocument::Provider& provider) {
    return makeError(10014, "smartDocumentUploadError", localized("smart_document_upload_error_description"),
                     response ? std::optional<std::string>(response->message())
                              : error.smartDocumentUploadFailureReason(provider),
                     error.recoverySuggestion());
}

Error AppError::databaseError(const Error& error, const std::string& description) {
    const auto form = errorForm(error);
    return makeError(10012, "databaseError", description, form.localizedFailureReason(),
                     form.localizedRecoverySuggestion());
}

Error AppError::importAssetError(const std::string& name, const Error& innerError) {
    // Only a reason stored in the inner error counts, not one derived from it.
    std::optional<std::string> reason;
    if (const auto stored = innerError.userInfo().find(localizedFailureReasonKey);
        stored != innerError.userInfo().end() && !stored->second.empty())
        reason = stored->second;
    return makeError(10013, "importAssetError", localized("import_local_assets_error_description_%@", {name}),
                     std::move(reason), localized("import_local_assets_error_recovery_suggestion"));
}

Error AppError::emailAlreadyExistsForSpace(const std::optional<std::string>& spaceName) {
    const bool named = spaceName && !spaceName->empty();
    return makeError(10015, "emailAlreadyExistsForSpace", localized("email_already_exists_for_space_error_description"),
                     named ? localized("email_already_exists_for_space_failure_reason_%@", {*spaceName})
                           : localized("email_already_exists_for_space_failure_reason"),
                     named ? localized("email_already_exists_for_space_recovery_suggestion_%@", {*spaceName})
                           : localized("email_already_exists_for_space_recovery_suggestion"));
}

Error AppError::audioRecordingError(const std::exception& error) {
    return makeError(10016, "audioRecordingError", localized("audio_recording_error_description"), firstText(error),
                     localized("audio_recording_error_recovery"));
}

Error AppError::couldNotLoadBrevantDependencies() {
    return makeError(20000, "couldNotLoadBrevantDependencies",
                     localized("brevant_status_view_failure_loading_error_description"), std::nullopt,
                     localized("brevant_status_view_failure_loading_error_recovery"));
}

Error AppError::unknownBrevantError() {
    return makeError(20001, "unknownBrevantError", localized("brevant_status_view_failure_unknown_error_description"),
                     std::nullopt, localized("brevant_status_view_failure_unknown_error_recovery"));
}

Error AppError::invalidSpaceName() {
    return makeError(30000, "invalidSpaceName", localized("invalid_space_name_error_description"),
                     localized("invalid_space_name_error_failure_reason"), std::nullopt);
}

Error AppError::invalidAccountName() {
    return makeError(30000, "invalidAccountName", localized("invalid_account_name_error_description"),
                     localized("invalid_account_name_error_failure_reason"), std::nullopt);
}

Error AppError::invalidDeviceName() {
    return makeError(30000, "invalidDeviceName", localized("invalid_device_name_error_description"),
                     localized("invalid_device_name_error_failure_reason"), std::nullopt);
}

}  // namespace quoril::ApplicationStore
