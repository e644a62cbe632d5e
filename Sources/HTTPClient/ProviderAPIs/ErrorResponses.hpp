#pragma once

#include "JSON/JSON.hpp"
#include "Platform/Error/Error.hpp"

#include <cstdint>
#include <optional>
#include <string>

// The error bodies of the AI providers' public APIs. Each decodes from the provider's JSON object: unknown keys are
// ignored, a missing required key or a value of the wrong kind throws ErrorResponseDecodingError.
namespace quoril::HTTPClient {

class ErrorResponseDecodingError : public Error {
public:
    explicit ErrorResponseDecodingError(std::string message);
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

namespace OpenAIAPI {
struct ErrorResponse {
    struct Error {
        std::string message;
        std::string code;
        bool operator==(const Error&) const = default;
    };
    Error error;

    static ErrorResponse fromJSON(const JSON& value);
    bool operator==(const ErrorResponse&) const = default;
};
}  // namespace OpenAIAPI

namespace ClaudeAPI {
struct ErrorResponse {
    struct Error {
        std::string type;
        std::string message;
        bool operator==(const Error&) const = default;
    };
    Error error;

    static ErrorResponse fromJSON(const JSON& value);
    bool operator==(const ErrorResponse&) const = default;
};
}  // namespace ClaudeAPI

namespace PerplexityAPI {
struct ErrorResponse {
    struct Error {
        std::string message;
        // From "code", or from "type" when "code" is missing or not text.
        std::string code;
        bool operator==(const Error&) const = default;
    };
    Error error;

    static ErrorResponse fromJSON(const JSON& value);
    bool operator==(const ErrorResponse&) const = default;
};
}  // namespace PerplexityAPI

namespace GeminiAPI {
struct ErrorResponse {
    struct Error {
        std::int64_t code = 0;
        std::string message;
        std::string status;
        bool operator==(const Error&) const = default;
    };
    Error error;

    static ErrorResponse fromJSON(const JSON& value);
    bool operator==(const ErrorResponse&) const = default;
};
}  // namespace GeminiAPI

namespace MistralAPI {
// Every key is optional, so any JSON object decodes as one.
struct ErrorResponse {
    struct Error {
        std::string message;
        std::string type;
        bool operator==(const Error&) const = default;
    };
    std::optional<Error> error;
    std::optional<std::string> message;
    std::optional<std::string> detail;

    static ErrorResponse fromJSON(const JSON& value);
    bool operator==(const ErrorResponse&) const = default;
};
}  // namespace MistralAPI

namespace OllamaAPI {
struct ErrorResponse {
    std::string error;

    static ErrorResponse fromJSON(const JSON& value);
    // {"error": text}, the same one-key object it decodes from.
    JSON toJSON() const;
    bool operator==(const ErrorResponse&) const = default;
};
}  // namespace OllamaAPI

}  // namespace quoril::HTTPClient
