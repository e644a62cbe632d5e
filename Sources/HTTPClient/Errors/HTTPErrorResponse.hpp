#pragma once

#include "HTTPClient/ProviderAPIs/ErrorResponses.hpp"
#include "JSON/JSON.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quoril::HTTPClient {

// The error body of the maker's server: {"code", "name", "message"}, all required.
struct VelmoraHTTPErrorResponse {
    std::int64_t code = 0;
    std::string name;
    std::string message;

    static VelmoraHTTPErrorResponse fromJSON(const JSON& value);
    bool isRateLimitError() const noexcept { return false; }
    bool isContextLengthError() const noexcept { return false; }
    bool operator==(const VelmoraHTTPErrorResponse&) const = default;
};

// The decoded error body of a failed request, with the tests by which another provider may be tried.
class HTTPErrorResponse {
public:
    using Value = std::variant<VelmoraHTTPErrorResponse, OpenAIAPI::ErrorResponse, ClaudeAPI::ErrorResponse,
                               PerplexityAPI::ErrorResponse, GeminiAPI::ErrorResponse, MistralAPI::ErrorResponse,
                               OllamaAPI::ErrorResponse>;

    HTTPErrorResponse(VelmoraHTTPErrorResponse body) : value_(std::move(body)) {}
    HTTPErrorResponse(OpenAIAPI::ErrorResponse body) : value_(std::move(body)) {}
    HTTPErrorResponse(ClaudeAPI::ErrorResponse body) : value_(std::move(body)) {}
    HTTPErrorResponse(PerplexityAPI::ErrorResponse body) : value_(std::move(body)) {}
    HTTPErrorResponse(GeminiAPI::ErrorResponse body) : value_(std::move(body)) {}
    HTTPErrorResponse(MistralAPI::ErrorResponse body) : value_(std::move(body)) {}
    HTTPErrorResponse(OllamaAPI::ErrorResponse body) : value_(std::move(body)) {}

    const Value& value() const noexcept { return value_; }
    std::string message() const;
    // Only the maker's body has a code.
    std::optional<std::int64_t> code() const;
    bool isSmartDocumentContextLengthError() const;
    bool isSmartDocumentRateLimitError() const;
    bool isRetryableWithDifferentProviderError() const;

    bool operator==(const HTTPErrorResponse&) const = default;

private:
    Value value_;
};

}  // namespace quoril::HTTPClient
