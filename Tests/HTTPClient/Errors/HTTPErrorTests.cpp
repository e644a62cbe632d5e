#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "HTTPClient/Errors/HTTPErrorResponse.hpp"
#include "Localization/Localization.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Platform/Net/URLError.hpp"

#include <gtest/gtest.h>

namespace quoril::HTTPClient {
namespace {

using Provider = Models::SmartDocument::Provider;
using Case = HTTPClientError::Case;

// With no language tables every text is its key, so the tests see which key was chosen.
class HTTPErrors : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Localization::Localizations::shared();
        Localization::Localizations::setShared(std::make_shared<const Localization::Localizations>(
            std::map<std::string, Localization::Localizations::Table, std::less<>>{}));
    }
    void TearDown() override { Localization::Localizations::setShared(previous_); }

private:
    std::shared_ptr<const Localization::Localizations> previous_;
};

HTTPClientError status(std::int64_t code) {
    return HTTPClientError::httpError(*HTTPError::make(code), std::nullopt, {});
}

TEST_F(HTTPErrors, StatusCodesAreClassifiedByTheTablesThenTheSuccessRange) {
    struct Row {
        std::optional<std::int64_t> code;
        std::optional<HTTPError> expected;
    };
    const Row rows[] = {
        {std::nullopt, HTTPError::unknown()},
        {200, std::nullopt},
        {204, std::nullopt},
        {304, std::nullopt},
        {399, std::nullopt},
        {400, HTTPError(ClientError::badRequest)},
        {419, HTTPError::unknown()},
        {499, HTTPError(ClientError::clientClosedRequest)},
        {500, HTTPError(ServerError::internalServerError)},
        {509, HTTPError::unknown()},
        {599, HTTPError(ServerError::networkConnectTimeoutError)},
        {600, HTTPError::unknown()},
        {100, HTTPError::unknown()},
        {-1, HTTPError::unknown()},
        {INT64_MIN, HTTPError::unknown()},
    };
    for (const auto& row : rows) EXPECT_EQ(HTTPError::make(row.code), row.expected) << row.code.value_or(0);

    EXPECT_FALSE(clientErrorFromRawValue(500));
    EXPECT_FALSE(serverErrorFromRawValue(404));
    EXPECT_FALSE(clientErrorFromRawValue(420));
}

TEST_F(HTTPErrors, ReasonKeysAreSpelledAsStored) {
    struct Row {
        HTTPError error;
        std::int64_t statusCode;
        std::string key;
    };
    const Row rows[] = {
        {HTTPError::unknown(), 0, "http_error_unknown_reason"},
        {ClientError::unauthorized, 401, "http_error_unathorized_reason"},
        {ClientError::requestedRangeNotSatisfiable, 416, "http_error_requested_range_not_satisfied_reason"},
        {ClientError::connectionClosedWithoutResponse, 444, "http_error_connection_closed_without_response_reason"},
        {ServerError::badGateway, 502, "http_error_not_bad_gateway_reason"},
        {ServerError::httpVersionNotSupported, 505, "http_error_version_not_supported_reason"},
        {ServerError::networkConnectTimeoutError, 599, "http_error_network_connect_timeout_reason"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.statusCode(), row.statusCode);
        EXPECT_EQ(row.error.failureReason(), row.key);
    }
}

TEST_F(HTTPErrors, ClientErrorTextsFollowTheirCase) {
    const PlatformError bare{"NSURLErrorDomain", -1001, {}};
    const PlatformError texts{
        "NSURLErrorDomain",
        -1001,
        {{"NSLocalizedFailureReason", "own reason"}, {"NSLocalizedRecoverySuggestion", "own fix"}}};
    using Text = std::optional<std::string>;
    struct Row {
        HTTPClientError error;
        Text reason;
        Text recovery;
    };
    const Row rows[] = {
        {HTTPClientError::copyingFailed(bare), "http_client_error_copying_failed_reason", std::nullopt},
        {HTTPClientError::sessionTaskFailed(bare), std::nullopt, "http_client_error_generic_recovery"},
        {HTTPClientError::sessionTaskFailed(texts), "own reason", "own fix"},
        {HTTPClientError::streamingSmartDocumentFailed(bare), std::nullopt, "http_client_error_generic_recovery"},
        {status(404), "http_error_not_found_reason", "http_client_error_generic_recovery"},
        {HTTPClientError::unknownDownloadError("x"), std::nullopt, "http_client_error_generic_recovery"},
        {HTTPClientError::rateLimited("http_error_gone_reason"), "http_error_gone_reason",
         "http_client_error_generic_recovery"},
        {HTTPClientError::quotaExceeded(""), "", "http_client_error_generic_recovery"},
        {HTTPClientError(Case::notSignedIn), std::nullopt, "http_client_error_not_signed_in_recovery"},
        {HTTPClientError(Case::missingRefreshToken), "http_client_error_missing_refresh_token_reason",
         "http_client_error_missing_refresh_token_recovery"},
        {HTTPClientError(Case::missingOpenAIToken), "http_client_error_open_ai_missing_token_reason", std::nullopt},
        {HTTPClientError(Case::missingLMStudioSettings), "http_client_error_lm_studio_missing_settings_reason",
         std::nullopt},
        {HTTPClientError(Case::invalidResponseData), "http_client_error_invalid_response_data_reason", std::nullopt},
        {HTTPClientError(Case::unsupportedSmartDocumentProvider), std::nullopt, "http_client_error_generic_recovery"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.failureReason(), row.reason) << row.error.caseName();
        EXPECT_EQ(row.error.recoverySuggestion(), row.recovery) << row.error.caseName();
        EXPECT_EQ(row.error.errorDescription(), "http_client_error_generic_description");
    }
}

TEST_F(HTTPErrors, ARateLimitMessageIsShownAsItIsEvenWithATranslation) {
    Localization::Localizations::setShared(std::make_shared<const Localization::Localizations>(
        std::map<std::string, Localization::Localizations::Table, std::less<>>{{"en", {{"slow down", "translated"}}}}));
    EXPECT_EQ(HTTPClientError::rateLimited("slow down").failureReason(), "slow down");
}

TEST_F(HTTPErrors, SmartDocumentReasonsSpeakOfOpenAIOnlyForOpenAIItself) {
    const Provider openAI = Models::OpenAIModel::fromRawValue("gpt-4o");
    const Provider proxyOpenAI = Models::VelmoraModel::fromRawValue("gpt-4o");
    const Provider claude = Models::ClaudeModel::fromRawValue("claude-x");
    const Provider remoteOpenAI = Provider::remote(Identifier::fromBase64URLEncoded("ZGV2"), openAI);
    struct Row {
        Provider provider;
        HTTPClientError error;
        std::string key;
    };
    const Row rows[] = {
        {openAI, status(401), "http_client_error_open_ai_invalid_api_key"},
        {openAI, status(403), "http_client_error_open_ai_invalid_region"},
        {openAI, status(429), "http_client_error_open_ai_quota_limit"},
        {openAI, status(500), "http_client_error_open_ai_server_error"},
        {openAI, status(503), "http_client_error_open_ai_engine_overloaded"},
        {openAI, status(502), "http_client_error_open_ai_generic_failure_reason"},
        {openAI, status(402), "http_client_error_open_ai_generic_failure_reason"},
        {openAI, status(600), "http_client_error_open_ai_generic_failure_reason"},
        {openAI, HTTPClientError(Case::missingHTTPResponse), "http_client_error_missing_response_reason"},
        {remoteOpenAI, status(401), "http_client_error_open_ai_invalid_api_key"},
        {proxyOpenAI, status(401), "http_error_unathorized_reason"},
        {claude, status(429), "http_error_too_many_requests_reason"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.error.smartDocumentUploadFailureReason(row.provider), row.key)
            << row.error.status()->statusCode();
}

TEST_F(HTTPErrors, EqualityComparesCaseAndPayload) {
    const JSON body = JSON::dictionary({{"a", 1}});
    EXPECT_EQ(HTTPClientError::httpError(ClientError::gone, body, {{"x", "1"}}),
              HTTPClientError::httpError(ClientError::gone, body, {{"x", "1"}}));
    EXPECT_NE(HTTPClientError::httpError(ClientError::gone, body, {}),
              HTTPClientError::httpError(ClientError::gone, std::nullopt, {}));
    EXPECT_NE(HTTPClientError::httpError(ClientError::gone, body, {}),
              HTTPClientError::httpError(ClientError::gone, body, {{"x", "1"}}));
    EXPECT_NE(HTTPClientError::rateLimited("a"), HTTPClientError::paymentRequired("a"));
    EXPECT_NE(HTTPClientError(Case::missingClaudeToken), HTTPClientError(Case::missingGeminiToken));
    EXPECT_EQ(HTTPClientError(Case::notSignedIn), HTTPClientError(Case::notSignedIn));
    EXPECT_NE(HTTPClientError::sessionTaskFailed({"d", 1, {}}), HTTPClientError::sessionTaskFailed({"d", 2, {}}));
}

TEST_F(HTTPErrors, APlatformErrorKeepsDomainCodeAndTexts) {
    auto timeout = Net::URLError::make(Net::URLError::Code::timedOut);
    const PlatformError kept = PlatformError::from(std::make_exception_ptr(timeout));
    EXPECT_EQ(kept.domain, "NSURLErrorDomain");
    EXPECT_EQ(kept.code, -1001);
    const PlatformError foreign = PlatformError::from(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(foreign.code, -1);
}

template <typename Body>
Body decode(const char* text) {
    return Body::fromJSON(JSON::decode(text));
}

TEST_F(HTTPErrors, ErrorBodiesDecodeTheirRequiredKeysAndRefuseTheRest) {
    EXPECT_EQ(decode<OpenAIAPI::ErrorResponse>(R"({"error":{"message":"m","code":"c","x":1}})").error.code, "c");
    EXPECT_EQ(decode<ClaudeAPI::ErrorResponse>(R"({"type":"error","error":{"type":"t","message":"m"}})").error.type,
              "t");
    EXPECT_EQ(decode<GeminiAPI::ErrorResponse>(R"({"error":{"code":429,"message":"m","status":"S"}})").error.code, 429);
    EXPECT_EQ(decode<PerplexityAPI::ErrorResponse>(R"({"error":{"message":"m","type":"t"}})").error.code, "t");
    EXPECT_EQ(decode<PerplexityAPI::ErrorResponse>(R"({"error":{"message":"m","code":5,"type":"t"}})").error.code, "t");
    EXPECT_EQ(decode<OllamaAPI::ErrorResponse>(R"({"error":"e"})").toJSON(), JSON::decode(R"({"error":"e"})"));
    EXPECT_EQ(decode<VelmoraHTTPErrorResponse>(R"({"code":7,"name":"n","message":"m"})"),
              (VelmoraHTTPErrorResponse{7, "n", "m"}));

    const auto refused = [](auto decoder, const char* text) {
        EXPECT_THROW(decoder(JSON::decode(text)), ErrorResponseDecodingError) << text;
    };
    refused(OpenAIAPI::ErrorResponse::fromJSON, R"({"error":{"message":"m"}})");
    refused(OpenAIAPI::ErrorResponse::fromJSON, R"({"error":"m"})");
    refused(OpenAIAPI::ErrorResponse::fromJSON, R"([])");
    refused(ClaudeAPI::ErrorResponse::fromJSON, R"({"error":{"type":1,"message":"m"}})");
    refused(GeminiAPI::ErrorResponse::fromJSON, R"({"error":{"code":"429","message":"m","status":"S"}})");
    refused(GeminiAPI::ErrorResponse::fromJSON, R"({"error":{"code":42.5,"message":"m","status":"S"}})");
    refused(MistralAPI::ErrorResponse::fromJSON, R"({"error":{"message":"m"}})");
    refused(OllamaAPI::ErrorResponse::fromJSON, R"({"message":"m"})");
    refused(VelmoraHTTPErrorResponse::fromJSON, R"({"code":7,"name":"n"})");
    try {
        decode<PerplexityAPI::ErrorResponse>(R"({"error":{"message":"m"}})");
        ADD_FAILURE();
    } catch (const ErrorResponseDecodingError& error) {
        EXPECT_EQ(error.message(), "Missing or invalid error code");
    }
}

TEST_F(HTTPErrors, ErrorBodiesTellContextLengthAndRateLimitApart) {
    struct Row {
        HTTPErrorResponse body;
        std::string message;
        bool contextLength;
        bool rateLimit;
    };
    const auto mistral = [](const char* text) { return decode<MistralAPI::ErrorResponse>(text); };
    const Row rows[] = {
        {VelmoraHTTPErrorResponse{1, "n", "prompt is too long"}, "prompt is too long", false, false},
        {OllamaAPI::ErrorResponse{"context length rate limit"}, "context length rate limit", false, false},
        {OpenAIAPI::ErrorResponse{{"m", "context_length_exceeded"}}, "m", true, false},
        {OpenAIAPI::ErrorResponse{{"m", "rate_limit_exceeded"}}, "m", false, true},
        {PerplexityAPI::ErrorResponse{{"m", "rate_limit_exceeded"}}, "m", false, true},
        {ClaudeAPI::ErrorResponse{{"invalid_request_error", "the prompt is too long: 9 tokens"}},
         "the prompt is too long: 9 tokens", true, false},
        {ClaudeAPI::ErrorResponse{{"invalid_request_error", "Prompt is too long"}}, "Prompt is too long", false, false},
        {ClaudeAPI::ErrorResponse{{"rate_limit_error", "m"}}, "m", false, true},
        {GeminiAPI::ErrorResponse{{400, "exceeds the context window", "INVALID_ARGUMENT"}},
         "exceeds the context window", true, false},
        {GeminiAPI::ErrorResponse{{7, "m", "RESOURCE_EXHAUSTED"}}, "m", false, true},
        {mistral("{}"), "Unknown error", false, false},
        {mistral(R"({"message":"over the context length"})"), "over the context length", false, false},
        {mistral(R"({"detail":"over the rate limit"})"), "Unknown error", false, false},
        {mistral(R"({"detail":"over the context length"})"), "Unknown error", true, false},
        {mistral(R"({"message":"hit the rate limit"})"), "hit the rate limit", false, true},
        {mistral(R"({"error":{"type":"invalid_request_error","message":"m"},"message":"context length"})"), "m", false,
         false},
        {mistral(R"({"error":{"type":"rate_limit_error","message":"m"}})"), "m", false, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.body.message(), row.message);
        EXPECT_EQ(row.body.isSmartDocumentContextLengthError(), row.contextLength) << row.message;
        EXPECT_EQ(row.body.isSmartDocumentRateLimitError(), row.rateLimit) << row.message;
        EXPECT_EQ(row.body.isRetryableWithDifferentProviderError(), row.contextLength || row.rateLimit);
        EXPECT_EQ(row.body.code().has_value(), std::holds_alternative<VelmoraHTTPErrorResponse>(row.body.value()));
    }
}

}  // namespace
}  // namespace quoril::HTTPClient
