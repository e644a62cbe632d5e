#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::HTTPClient {

// The 4xx statuses the client names; the value is the status code.
enum class ClientError : std::int64_t {
    badRequest = 400,
    unauthorized = 401,
    paymentRequired = 402,
    forbidden = 403,
    notFound = 404,
    methodNotAllowed = 405,
    notAcceptable = 406,
    proxyAuthenticationRequired = 407,
    requestTimeout = 408,
    conflict = 409,
    gone = 410,
    lengthRequired = 411,
    preconditionFailed = 412,
    payloadTooLarge = 413,
    requestURITooLong = 414,
    unsupportedMediaType = 415,
    requestedRangeNotSatisfiable = 416,
    expectationFailed = 417,
    iAmATeapot = 418,
    misdirectedRequest = 421,
    unprocessableEntity = 422,
    locked = 423,
    failedDependency = 424,
    upgradeRequired = 426,
    preconditionRequired = 428,
    tooManyRequests = 429,
    requestHeaderFieldsTooLarge = 431,
    connectionClosedWithoutResponse = 444,
    unavailableForLegalReasons = 451,
    clientClosedRequest = 499,
};

// The 5xx statuses the client names; the value is the status code.
enum class ServerError : std::int64_t {
    internalServerError = 500,
    notImplemented = 501,
    badGateway = 502,
    serviceUnavailable = 503,
    gatewayTimeout = 504,
    httpVersionNotSupported = 505,
    variantAlsoNegotiates = 506,
    insufficientStorage = 507,
    loopDetected = 508,
    notExtended = 510,
    networkAuthenticationRequired = 511,
    networkConnectTimeoutError = 599,
};

// Absent for a code the table does not name.
std::optional<ClientError> clientErrorFromRawValue(std::int64_t rawValue);
std::optional<ServerError> serverErrorFromRawValue(std::int64_t rawValue);

// An HTTP status classified as a failure.
class HTTPError {
public:
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    using Value = std::variant<ClientError, ServerError, Unknown>;

    HTTPError(ClientError error) : value_(error) {}
    HTTPError(ServerError error) : value_(error) {}
    static HTTPError unknown() { return HTTPError(Value(Unknown{})); }

    // Absent when the status is not an error (200 to 399 outside the tables); no status is unknown.
    static std::optional<HTTPError> make(std::optional<std::int64_t> statusCode);

    const Value& value() const noexcept { return value_; }
    // The table's status code; 0 for unknown.
    std::int64_t statusCode() const noexcept;
    // The localization key of the reason, as the table spells it.
    std::string_view failureReasonKey() const noexcept;
    // Localized; never absent.
    std::string failureReason() const;

    bool operator==(const HTTPError&) const = default;

private:
    explicit HTTPError(Value value) : value_(value) {}
    Value value_;
};

}  // namespace quoril::HTTPClient
