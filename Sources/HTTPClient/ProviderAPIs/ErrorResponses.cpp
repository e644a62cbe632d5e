#include "HTTPClient/ProviderAPIs/ErrorResponses.hpp"

namespace quoril::HTTPClient {

ErrorResponseDecodingError::ErrorResponseDecodingError(std::string message)
    : Error("HTTPClient.ErrorResponseDecodingError", 0, "dataCorrupted"), message_(std::move(message)) {}

namespace {

const JSON& object(const JSON& value, std::string_view what) {
    if (!value.isObject()) throw ErrorResponseDecodingError(std::string(what) + " is not an object");
    return value;
}

const JSON& requiredObject(const JSON& value, std::string_view key) {
    const JSON* member = value.find(key);
    if (!member || !member->isObject())
        throw ErrorResponseDecodingError("missing or invalid \"" + std::string(key) + "\"");
    return *member;
}

std::string requiredText(const JSON& value, std::string_view key) {
    const std::string* text = value.stringValue(key);
    if (!text) throw ErrorResponseDecodingError("missing or invalid \"" + std::string(key) + "\"");
    return *text;
}

std::optional<std::string> optionalText(const JSON& value, std::string_view key) {
    const JSON* member = value.find(key);
    if (!member || member->isNull()) return std::nullopt;
    const std::string* text = value.stringValue(key);
    if (!text) throw ErrorResponseDecodingError("invalid \"" + std::string(key) + "\"");
    return *text;
}

}  // namespace

namespace OpenAIAPI {
ErrorResponse ErrorResponse::fromJSON(const JSON& value) {
    const JSON& error = requiredObject(object(value, "error body"), "error");
    return {{requiredText(error, "message"), requiredText(error, "code")}};
}
}  // namespace OpenAIAPI

namespace ClaudeAPI {
ErrorResponse ErrorResponse::fromJSON(const JSON& value) {
    const JSON& error = requiredObject(object(value, "error body"), "error");
    return {{requiredText(error, "type"), requiredText(error, "message")}};
}
}  // namespace ClaudeAPI

namespace PerplexityAPI {
ErrorResponse ErrorResponse::fromJSON(const JSON& value) {
    const JSON& error = requiredObject(object(value, "error body"), "error");
    std::string message = requiredText(error, "message");
    const std::string* code = error.stringValue("code");
    if (!code) code = error.stringValue("type");
    if (!code) throw ErrorResponseDecodingError("Missing or invalid error code");
    return {{std::move(message), *code}};
}
}  // namespace PerplexityAPI

namespace GeminiAPI {
ErrorResponse ErrorResponse::fromJSON(const JSON& value) {
    const JSON& error = requiredObject(object(value, "error body"), "error");
    const JSON* code = error.find("code");
    std::optional<std::int64_t> integer = code ? code->integerValue() : std::nullopt;
    // A fraction is not an integer: 429.5 does not read as 429.
    if (!integer || static_cast<double>(*integer) != *code->doubleValue())
        throw ErrorResponseDecodingError("missing or invalid \"code\"");
    return {{*integer, requiredText(error, "message"), requiredText(error, "status")}};
}
}  // namespace GeminiAPI

namespace MistralAPI {
ErrorResponse ErrorResponse::fromJSON(const JSON& value) {
    object(value, "error body");
    ErrorResponse response;
    if (const JSON* error = value.find("error"); error && !error->isNull()) {
        if (!error->isObject()) throw ErrorResponseDecodingError("invalid \"error\"");
        response.error = Error{requiredText(*error, "message"), requiredText(*error, "type")};
    }
    response.message = optionalText(value, "message");
    response.detail = optionalText(value, "detail");
    return response;
}
}  // namespace MistralAPI

namespace OllamaAPI {
ErrorResponse ErrorResponse::fromJSON(const JSON& value) {
    return {requiredText(object(value, "error body"), "error")};
}

JSON ErrorResponse::toJSON() const {
    return JSON::dictionary({{"error", error}});
}
}  // namespace OllamaAPI

}  // namespace quoril::HTTPClient
