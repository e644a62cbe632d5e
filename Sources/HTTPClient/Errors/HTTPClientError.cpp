#include "HTTPClient/Errors/HTTPClientError.hpp"

#include "Localization/Localization.hpp"
#include "Platform/Net/URLError.hpp"

#include <array>
#include <string_view>

namespace quoril::HTTPClient {

namespace {

constexpr std::array<std::string_view, 22> caseNames{
    "copyingFailed",
    "sessionTaskFailed",
    "smartDocumentUploadFailed",
    "streamingSmartDocumentFailed",
    "httpError",
    "unknownDownloadError",
    "rateLimited",
    "paymentRequired",
    "quotaExceeded",
    "notSignedIn",
    "deviceChallengeDoesNotMatchDeviceID",
    "missingHTTPResponse",
    "missingOpenAIToken",
    "missingClaudeToken",
    "missingPerplexityToken",
    "missingGeminiToken",
    "missingMistralToken",
    "missingLMStudioSettings",
    "missingOllamaSettings",
    "missingRefreshToken",
    "invalidResponseData",
    "unsupportedSmartDocumentProvider",
};

constexpr std::string_view genericRecoveryKey = "http_client_error_generic_recovery";

std::optional<std::string> text(const Error::UserInfo& userInfo, const char* key) {
    auto found = userInfo.find(key);
    if (found == userInfo.end()) return std::nullopt;
    return found->second;
}

std::string localized(std::string_view key) {
    return Localization::localized(key);
}

}  // namespace

PlatformError PlatformError::from(const Error& error) {
    return {error.domain(), error.code(), error.userInfo()};
}

PlatformError PlatformError::from(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Error& platform) {
        return from(platform);
    } catch (...) {
    }
    return from(Net::URLError::make(Net::URLError::Code::unknown));
}

std::optional<std::string> PlatformError::localizedFailureReason() const {
    return text(userInfo, "NSLocalizedFailureReason");
}

std::optional<std::string> PlatformError::localizedRecoverySuggestion() const {
    return text(userInfo, "NSLocalizedRecoverySuggestion");
}

HTTPClientError::HTTPClientError(Case errorCase, std::optional<PlatformError> platformError,
                                 std::optional<Provider> provider, std::optional<HTTPError> status,
                                 std::optional<JSON> body, Headers headers, std::optional<std::string> message)
    : Error("HTTPClient.HTTPClientError", static_cast<std::int64_t>(errorCase),
            std::string(caseNames[static_cast<std::size_t>(errorCase)])),
      case_(errorCase),
      platformError_(std::move(platformError)),
      provider_(std::move(provider)),
      status_(std::move(status)),
      body_(std::move(body)),
      headers_(std::move(headers)),
      message_(std::move(message)) {}

HTTPClientError::HTTPClientError(Case errorCase)
    : HTTPClientError(errorCase, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt) {}

HTTPClientError HTTPClientError::copyingFailed(PlatformError error) {
    return {Case::copyingFailed, std::move(error), std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt};
}

HTTPClientError HTTPClientError::sessionTaskFailed(PlatformError error) {
    return {Case::sessionTaskFailed, std::move(error), std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt};
}

HTTPClientError HTTPClientError::smartDocumentUploadFailed(Provider provider, PlatformError error) {
    return {Case::smartDocumentUploadFailed,
            std::move(error),
            std::move(provider),
            std::nullopt,
            std::nullopt,
            {},
            std::nullopt};
}

HTTPClientError HTTPClientError::streamingSmartDocumentFailed(PlatformError error) {
    return {Case::streamingSmartDocumentFailed,
            std::move(error),
            std::nullopt,
            std::nullopt,
            std::nullopt,
            {},
            std::nullopt};
}

HTTPClientError HTTPClientError::httpError(HTTPError error, std::optional<JSON> body, Headers headers) {
    return {Case::httpError, std::nullopt, std::nullopt, error, std::move(body), std::move(headers), std::nullopt};
}

HTTPClientError HTTPClientError::unknownDownloadError(std::string message) {
    return {Case::unknownDownloadError, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, std::move(message)};
}

HTTPClientError HTTPClientError::rateLimited(std::string message) {
    return {Case::rateLimited, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, std::move(message)};
}

HTTPClientError HTTPClientError::paymentRequired(std::string message) {
    return {Case::paymentRequired, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, std::move(message)};
}

HTTPClientError HTTPClientError::quotaExceeded(std::string message) {
    return {Case::quotaExceeded, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, std::move(message)};
}

std::string HTTPClientError::errorDescription() const {
    return localized("http_client_error_generic_description");
}

std::optional<std::string> HTTPClientError::failureReason() const {
    switch (case_) {
        case Case::copyingFailed: return localized("http_client_error_copying_failed_reason");
        case Case::sessionTaskFailed:
        case Case::smartDocumentUploadFailed:
        case Case::streamingSmartDocumentFailed: return platformError_->localizedFailureReason();
        case Case::httpError: return status_->failureReason();
        case Case::unknownDownloadError: return std::nullopt;
        case Case::rateLimited:
        case Case::paymentRequired:
        case Case::quotaExceeded: return message_;
        case Case::notSignedIn: return std::nullopt;
        case Case::deviceChallengeDoesNotMatchDeviceID: return localized("http_client_error_device_challenge_reason");
        case Case::missingHTTPResponse: return localized("http_client_error_missing_response_reason");
        case Case::missingOpenAIToken: return localized("http_client_error_open_ai_missing_token_reason");
        case Case::missingClaudeToken: return localized("http_client_error_claude_missing_token_reason");
        case Case::missingPerplexityToken: return localized("http_client_error_perplexity_missing_token_reason");
        case Case::missingGeminiToken: return localized("http_client_error_gemini_missing_token_reason");
        case Case::missingMistralToken: return localized("http_client_error_mistral_missing_token_reason");
        case Case::missingLMStudioSettings: return localized("http_client_error_lm_studio_missing_settings_reason");
        case Case::missingOllamaSettings: return localized("http_client_error_ollama_missing_settings_reason");
        case Case::missingRefreshToken: return localized("http_client_error_missing_refresh_token_reason");
        case Case::invalidResponseData: return localized("http_client_error_invalid_response_data_reason");
        case Case::unsupportedSmartDocumentProvider: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> HTTPClientError::recoverySuggestion() const {
    switch (case_) {
        case Case::sessionTaskFailed:
        case Case::smartDocumentUploadFailed:
        case Case::streamingSmartDocumentFailed: {
            auto own = platformError_->localizedRecoverySuggestion();
            return own ? own : localized(genericRecoveryKey);
        }
        case Case::httpError:
        case Case::unknownDownloadError:
        case Case::rateLimited:
        case Case::paymentRequired:
        case Case::quotaExceeded:
        case Case::unsupportedSmartDocumentProvider: return localized(genericRecoveryKey);
        case Case::notSignedIn: return localized("http_client_error_not_signed_in_recovery");
        case Case::missingRefreshToken: return localized("http_client_error_missing_refresh_token_recovery");
        case Case::copyingFailed:
        case Case::deviceChallengeDoesNotMatchDeviceID:
        case Case::missingHTTPResponse:
        case Case::missingOpenAIToken:
        case Case::missingClaudeToken:
        case Case::missingPerplexityToken:
        case Case::missingGeminiToken:
        case Case::missingMistralToken:
        case Case::missingLMStudioSettings:
        case Case::missingOllamaSettings:
        case Case::invalidResponseData: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> HTTPClientError::smartDocumentUploadFailureReason(const Provider& provider) const {
    const Provider& unwrapped = provider.unwrappedProvider();
    if (unwrapped.kind() != Provider::Kind::openAI || case_ != Case::httpError) return failureReason();
    switch (status_->statusCode()) {
        case 401: return localized("http_client_error_open_ai_invalid_api_key");
        case 403: return localized("http_client_error_open_ai_invalid_region");
        case 429: return localized("http_client_error_open_ai_quota_limit");
        case 500: return localized("http_client_error_open_ai_server_error");
        case 503: return localized("http_client_error_open_ai_engine_overloaded");
        default: return localized("http_client_error_open_ai_generic_failure_reason");
    }
}

bool operator==(const HTTPClientError& left, const HTTPClientError& right) {
    return left.case_ == right.case_ && left.platformError_ == right.platformError_ &&
           left.provider_ == right.provider_ && left.status_ == right.status_ && left.body_ == right.body_ &&
           left.headers_ == right.headers_ && left.message_ == right.message_;
}

}  // namespace quoril::HTTPClient
