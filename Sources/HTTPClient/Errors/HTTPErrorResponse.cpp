#include "HTTPClient/Errors/HTTPErrorResponse.hpp"

#include "Models/Coding/Overloaded.hpp"

namespace quoril::HTTPClient {

namespace {
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}
}  // namespace

VelmoraHTTPErrorResponse VelmoraHTTPErrorResponse::fromJSON(const JSON& value) {
    if (!value.isObject()) throw ErrorResponseDecodingError("error body is not an object");
    const JSON* code = value.find("code");
    std::optional<std::int64_t> integer = code ? code->integerValue() : std::nullopt;
    if (!integer || static_cast<double>(*integer) != *code->doubleValue())
        throw ErrorResponseDecodingError("missing or invalid \"code\"");
    const std::string* name = value.stringValue("name");
    const std::string* message = value.stringValue("message");
    if (!name) throw ErrorResponseDecodingError("missing or invalid \"name\"");
    if (!message) throw ErrorResponseDecodingError("missing or invalid \"message\"");
    return {*integer, *name, *message};
}

std::string HTTPErrorResponse::message() const {
    return std::visit(Models::Overloaded{
                          [](const VelmoraHTTPErrorResponse& body) { return body.message; },
                          [](const OpenAIAPI::ErrorResponse& body) { return body.error.message; },
                          [](const ClaudeAPI::ErrorResponse& body) { return body.error.message; },
                          [](const PerplexityAPI::ErrorResponse& body) { return body.error.message; },
                          [](const GeminiAPI::ErrorResponse& body) { return body.error.message; },
                          [](const MistralAPI::ErrorResponse& body) {
                              if (body.error) return body.error->message;
                              return body.message.value_or("Unknown error");
                          },
                          [](const OllamaAPI::ErrorResponse& body) { return body.error; },
                      },
                      value_);
}

std::optional<std::int64_t> HTTPErrorResponse::code() const {
    if (auto body = std::get_if<VelmoraHTTPErrorResponse>(&value_)) return body->code;
    return std::nullopt;
}

bool HTTPErrorResponse::isSmartDocumentContextLengthError() const {
    return std::visit(
        Models::Overloaded{
            [](const VelmoraHTTPErrorResponse&) { return false; },
            [](const OllamaAPI::ErrorResponse&) { return false; },
            [](const OpenAIAPI::ErrorResponse& body) { return body.error.code == "context_length_exceeded"; },
            [](const PerplexityAPI::ErrorResponse& body) { return body.error.code == "context_length_exceeded"; },
            [](const ClaudeAPI::ErrorResponse& body) {
                return body.error.type == "invalid_request_error" && contains(body.error.message, "prompt is too long");
            },
            [](const GeminiAPI::ErrorResponse& body) {
                return body.error.status == "INVALID_ARGUMENT" && contains(body.error.message, "context window");
            },
            [](const MistralAPI::ErrorResponse& body) {
                if (body.error)
                    return body.error->type == "invalid_request_error" &&
                           contains(body.error->message, "context length");
                return body.detail && contains(*body.detail, "context length");
            },
        },
        value_);
}

bool HTTPErrorResponse::isSmartDocumentRateLimitError() const {
    return std::visit(
        Models::Overloaded{
            [](const VelmoraHTTPErrorResponse&) { return false; },
            [](const OllamaAPI::ErrorResponse&) { return false; },
            [](const OpenAIAPI::ErrorResponse& body) { return body.error.code == "rate_limit_exceeded"; },
            [](const PerplexityAPI::ErrorResponse& body) { return body.error.code == "rate_limit_exceeded"; },
            [](const ClaudeAPI::ErrorResponse& body) { return body.error.type == "rate_limit_error"; },
            [](const GeminiAPI::ErrorResponse& body) { return body.error.status == "RESOURCE_EXHAUSTED"; },
            [](const MistralAPI::ErrorResponse& body) {
                if (body.error) return body.error->type == "rate_limit_error";
                return body.message && contains(*body.message, "rate limit");
            },
        },
        value_);
}

bool HTTPErrorResponse::isRetryableWithDifferentProviderError() const {
    return isSmartDocumentContextLengthError() || isSmartDocumentRateLimitError();
}

}  // namespace quoril::HTTPClient
