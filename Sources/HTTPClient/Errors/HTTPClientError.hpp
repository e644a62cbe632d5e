#pragma once

#include "HTTPClient/Errors/HTTPError.hpp"
#include "JSON/JSON.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Platform/Error/Error.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>

namespace quoril::HTTPClient {

// A platform error as the client keeps it: its domain, code and user info, compared by all three.
struct PlatformError {
    std::string domain;
    std::int64_t code = 0;
    Error::UserInfo userInfo;

    // Any thrown value: a quoril::Error keeps its fields, anything else becomes an unknown URL-loading error.
    static PlatformError from(const std::exception_ptr& error);
    static PlatformError from(const Error& error);
    // The texts under "NSLocalizedFailureReason" and "NSLocalizedRecoverySuggestion".
    std::optional<std::string> localizedFailureReason() const;
    std::optional<std::string> localizedRecoverySuggestion() const;
    bool operator==(const PlatformError&) const = default;
};

// The one error the client's requests, transfers and URL-session callbacks report.
class HTTPClientError : public Error {
public:
    enum class Case {
        copyingFailed,
        sessionTaskFailed,
        smartDocumentUploadFailed,
        streamingSmartDocumentFailed,
        httpError,
        unknownDownloadError,
        rateLimited,
        paymentRequired,
        quotaExceeded,
        notSignedIn,
        deviceChallengeDoesNotMatchDeviceID,
        missingHTTPResponse,
        missingOpenAIToken,
        missingClaudeToken,
        missingPerplexityToken,
        missingGeminiToken,
        missingMistralToken,
        missingLMStudioSettings,
        missingOllamaSettings,
        missingRefreshToken,
        invalidResponseData,
        unsupportedSmartDocumentProvider,
    };
    using Provider = Models::SmartDocument::Provider;
    using Headers = std::map<std::string, std::string>;

    // The cases without a payload.
    explicit HTTPClientError(Case errorCase);
    static HTTPClientError copyingFailed(PlatformError error);
    static HTTPClientError sessionTaskFailed(PlatformError error);
    static HTTPClientError smartDocumentUploadFailed(Provider provider, PlatformError error);
    static HTTPClientError streamingSmartDocumentFailed(PlatformError error);
    static HTTPClientError httpError(HTTPError error, std::optional<JSON> body, Headers headers);
    static HTTPClientError unknownDownloadError(std::string message);
    static HTTPClientError rateLimited(std::string message);
    static HTTPClientError paymentRequired(std::string message);
    static HTTPClientError quotaExceeded(std::string message);

    Case errorCase() const noexcept { return case_; }
    const std::optional<PlatformError>& platformError() const noexcept { return platformError_; }
    const std::optional<Provider>& provider() const noexcept { return provider_; }
    const std::optional<HTTPError>& status() const noexcept { return status_; }
    const std::optional<JSON>& body() const noexcept { return body_; }
    const Headers& headers() const noexcept { return headers_; }
    const std::optional<std::string>& message() const noexcept { return message_; }

    // The same generic text for every case.
    std::string errorDescription() const;
    std::optional<std::string> failureReason() const;
    std::optional<std::string> recoverySuggestion() const;
    std::optional<std::string> smartDocumentUploadFailureReason(const Provider& provider) const;

    friend bool operator==(const HTTPClientError& left, const HTTPClientError& right);

private:
    HTTPClientError(Case errorCase, std::optional<PlatformError> platformError, std::optional<Provider> provider,
                    std::optional<HTTPError> status, std::optional<JSON> body, Headers headers,
                    std::optional<std::string> message);

    Case case_;
    std::optional<PlatformError> platformError_;
    std::optional<Provider> provider_;
    std::optional<HTTPError> status_;
    std::optional<JSON> body_;
    Headers headers_;
    std::optional<std::string> message_;
};

}  // namespace quoril::HTTPClient
