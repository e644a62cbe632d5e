#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "Localization/ResourceDirectory.hpp"

#include "ApplicationStore/Errors/ErrorTestSupport.hpp"

#include <functional>

namespace quoril::ApplicationStore {
namespace {

using Texts = std::optional<std::string>;

class AppErrorTest : public Testing::KnownTexts {
protected:
    static Texts entry(const Error& error, const char* key) {
        const auto found = error.userInfo().find(key);
        if (found == error.userInfo().end()) return std::nullopt;
        return found->second;
    }
    // The localized text of a key; the key itself where the table has no text.
    static Texts localized(const char* key) {
        if (!key) return std::nullopt;
        return Localization::localized(key);
    }
};

TEST_F(AppErrorTest, EveryFixedMemberHasItsDomainCodeAndTexts) {
    struct Case {
        std::function<Error()> make;
        std::int64_t code;
        const char* description;
        const char* failureReason;
        const char* recoverySuggestion;
    };
    const Case cases[] = {
        {AppError::genericError, 1, "generic_error_description", nullptr, "generic_error_recovery"},
        {AppError::fileAttachmentAlreadyDownloaded, 10000, "item_already_downloaded_error_description",
         "item_already_downloaded_error_failure_reason", nullptr},
        {AppError::spaceIsDeletedError, 10003, "space_is_deleted_error_description", "space_is_deleted_failure_reason",
         nullptr},
        {AppError::syncError, 10004, "sync_error_description", "sync_error_failure_reason", "sync_error_recovery"},
        {AppError::unreachableErrorJoiningTimeline, 10005, "unknown_join_timeline_error_description", nullptr,
         "join_timeline_via_link_unreachable_error_recovery_suggestion"},
        {AppError::unknownErrorJoiningTimeline, 10005, "unknown_join_timeline_error_description", nullptr,
         "unknown_join_timeline_error_recovery"},
        {AppError::unsupportedLink, 10006, "unsupported_link_error_description", nullptr,
         "unsupported_link_error_recovery"},
        {AppError::missingSpaceKeyPair, 10007, "space_key_pair_missing_error_description", nullptr,
         "space_key_pair_missing_error_recovery"},
        {AppError::storageManagementError, 10009, "storage_management_error_description",
         "storage_management_failure_reason", nullptr},
        {AppError::couldNotLoadBrevantDependencies, 20000, "brevant_status_view_failure_loading_error_description",
         nullptr, "brevant_status_view_failure_loading_error_recovery"},
        {AppError::unknownBrevantError, 20001, "brevant_status_view_failure_unknown_error_description", nullptr,
         "brevant_status_view_failure_unknown_error_recovery"},
        {AppError::invalidSpaceName, 30000, "invalid_space_name_error_description",
         "invalid_space_name_error_failure_reason", nullptr},
        {AppError::invalidAccountName, 30000, "invalid_account_name_error_description",
         "invalid_account_name_error_failure_reason", nullptr},
        {AppError::invalidDeviceName, 30000, "invalid_device_name_error_description",
         "invalid_device_name_error_failure_reason", nullptr},
    };
    // The shipped English texts: screens show texts, never keys.
    const auto directory = Localization::resourceDirectory();
    ASSERT_TRUE(directory.has_value());
    const auto shipped = Localization::Localizations::load(*directory / "Localization");
    for (const auto& [make, code, description, failureReason, recoverySuggestion] : cases) {
        SCOPED_TRACE(description);
        for (const char* key : {description, failureReason, recoverySuggestion})
            if (key) {
                EXPECT_NE(shipped.text(key, "en"), key);
            }
        const Error error = make();
        EXPECT_EQ(error.domain(), "VelmoraErrorDomain");
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(entry(error, localizedDescriptionKey), localized(description));
        EXPECT_EQ(entry(error, localizedFailureReasonKey), localized(failureReason));
        EXPECT_EQ(entry(error, localizedRecoverySuggestionKey), localized(recoverySuggestion));
        // Nothing beyond the three texts, and no priority.
        EXPECT_EQ(error.userInfo().size(),
                  std::size_t(1) + (failureReason != nullptr) + (recoverySuggestion != nullptr));
        EXPECT_EQ(priority(error), 0);
    }
    EXPECT_EQ(entry(AppError::syncError(), localizedDescriptionKey), text("sync_error_description"));
}

TEST_F(AppErrorTest, FormattedMembersFillTheirArgument) {
    const auto process = AppError::processActivitiesError("sync");
    EXPECT_EQ(process.code(), 10001);
    EXPECT_EQ(entry(process, localizedFailureReasonKey), "could not process sync");

    struct Case {
        std::optional<std::string> spaceName;
        Texts failureReason;
        Texts recoverySuggestion;
    };
    const Case cases[] = {
        {std::nullopt, text("email_already_exists_for_space_failure_reason"),
         text("email_already_exists_for_space_recovery_suggestion")},
        {"", text("email_already_exists_for_space_failure_reason"),
         text("email_already_exists_for_space_recovery_suggestion")},
        {"Family", "already in Family", "use another address for Family"},
    };
    for (const auto& [spaceName, failureReason, recoverySuggestion] : cases) {
        const auto error = AppError::emailAlreadyExistsForSpace(spaceName);
        EXPECT_EQ(error.code(), 10015);
        EXPECT_EQ(entry(error, localizedFailureReasonKey), failureReason);
        EXPECT_EQ(entry(error, localizedRecoverySuggestionKey), recoverySuggestion);
    }
}

TEST_F(AppErrorTest, SignInAndRecordingErrorsTakeTheFirstNonEmptyTextOfTheCause) {
    struct Case {
        Error::UserInfo cause;
        Texts failureReason;
    };
    const Case cases[] = {
        {{{localizedRecoverySuggestionKey, ""}, {localizedFailureReasonKey, "timed out"}}, "timed out"},
        {{{localizedDescriptionKey, "d"}, {localizedFailureReasonKey, "f"}, {localizedRecoverySuggestionKey, "r"}},
         "r"},
        {{{localizedDescriptionKey, "only the description"}}, "only the description"},
        // Without texts the platform's wording of the cause stands in.
        {{}, "The operation couldn\u2019t be completed. (Network error 7.)"},
    };
    for (const auto& [cause, failureReason] : cases) {
        const Error inner("Network", 7, "timedOut", cause);
        const auto signIn = AppError::signInError(inner);
        EXPECT_EQ(signIn.code(), 10002);
        EXPECT_EQ(entry(signIn, localizedFailureReasonKey), failureReason);
        EXPECT_EQ(entry(signIn, localizedRecoverySuggestionKey), "sign_in_error_recovery");
        const auto recording = AppError::audioRecordingError(inner);
        EXPECT_EQ(recording.code(), 10016);
        EXPECT_EQ(entry(recording, localizedFailureReasonKey), failureReason);
    }
}

TEST_F(AppErrorTest, DatabaseAndImportErrorsReadTheInnerError) {
    const Error inner("Inner", 3, "inner",
                      {{localizedFailureReasonKey, "disk full"}, {localizedRecoverySuggestionKey, "free space"}});
    const auto database = AppError::databaseError(inner, "Could not save the note");
    EXPECT_EQ(database.code(), 10012);
    EXPECT_EQ(entry(database, localizedDescriptionKey), "Could not save the note");
    EXPECT_EQ(entry(database, localizedFailureReasonKey), "disk full");
    EXPECT_EQ(entry(database, localizedRecoverySuggestionKey), "free space");

    const auto imported = AppError::importAssetError("photo.heic", inner);
    EXPECT_EQ(imported.code(), 10013);
    EXPECT_EQ(entry(imported, localizedDescriptionKey), "could not import photo.heic");
    EXPECT_EQ(entry(imported, localizedFailureReasonKey), "disk full");

    // A stored reason counts only when it is there and not empty.
    for (const Error::UserInfo& userInfo : {Error::UserInfo{}, Error::UserInfo{{localizedFailureReasonKey, ""}}}) {
        const auto withoutReason = AppError::importAssetError("photo.heic", Error("Inner", 3, "inner", userInfo));
        EXPECT_EQ(withoutReason.userInfo().size(), 2u);
        EXPECT_FALSE(entry(withoutReason, localizedFailureReasonKey));
        EXPECT_EQ(entry(withoutReason, localizedRecoverySuggestionKey),
                  Localization::localized("import_local_assets_error_recovery_suggestion"));
    }
}

TEST_F(AppErrorTest, TransferErrorsCarryTheClientErrorsReasons) {
    const HTTPClient::HTTPClientError offline =
        HTTPClient::HTTPClientError::sessionTaskFailed({"NSURLErrorDomain", -1009, {}});
    const auto provider = Models::SmartDocument::Provider::defaultProvider();
    struct Case {
        Error error;
        std::int64_t code;
        const char* description;
        Texts failureReason;
    };
    const Case cases[] = {
        {AppError::uploadAttachmentError(offline), 10010, "attachment_upload_error_description",
         offline.failureReason()},
        {AppError::downloadAttachmentError(offline), 10011, "attachment_download_error_description",
         offline.failureReason()},
        {AppError::smartDocumentUploadError(offline, std::nullopt, provider), 10014,
         "smart_document_upload_error_description", offline.smartDocumentUploadFailureReason(provider)},
        {AppError::smartDocumentUploadError(
             offline, HTTPClient::HTTPErrorResponse(HTTPClient::VelmoraHTTPErrorResponse{429, "limit", "Slow down"}),
             provider),
         10014, "smart_document_upload_error_description", "Slow down"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(row.error.domain(), "VelmoraErrorDomain");
        EXPECT_EQ(row.error.code(), row.code);
        EXPECT_EQ(entry(row.error, localizedDescriptionKey), localized(row.description));
        EXPECT_EQ(entry(row.error, localizedFailureReasonKey), row.failureReason);
        EXPECT_EQ(entry(row.error, localizedRecoverySuggestionKey), offline.recoverySuggestion());
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
