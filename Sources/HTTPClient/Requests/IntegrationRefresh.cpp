#include "HTTPClient/Requests/IntegrationRefresh.hpp"

#include "HTTPClient/Errors/HTTPClientError.hpp"
#include "Localization/Localization.hpp"

#include <chrono>
#include <cmath>
#include <limits>

namespace quoril::HTTPClient::IntegrationRefresh {

namespace {

// application/x-www-form-urlencoded: unreserved bytes as they are, every other byte as %XX.
std::string formEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char byte : text) {
        if (std::isalnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += static_cast<char>(byte);
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

std::optional<std::string> optionalText(const JSON& body, std::string_view key) {
    const JSON* member = body.find(key);
    if (!member || member->isNull()) return std::nullopt;
    const std::string* text = member->stringValue();
    if (!text) throw HTTPClientError(HTTPClientError::Case::invalidResponseData);
    return *text;
}

// Seconds from now; a value that is not a whole number within a century is a decoding error.
std::optional<Date> optionalExpiry(const JSON& body, std::string_view key, Date now) {
    const JSON* member = body.find(key);
    if (!member || member->isNull()) return std::nullopt;
    const std::optional<double> seconds = member->doubleValue();
    constexpr double century = 100.0 * 366 * 24 * 3600;
    if (!seconds || !std::isfinite(*seconds) || std::trunc(*seconds) != *seconds || std::abs(*seconds) > century)
        throw HTTPClientError(HTTPClientError::Case::invalidResponseData);
    return now + std::chrono::seconds(static_cast<std::int64_t>(*seconds));
}

}  // namespace

Net::Request request(const URL& webBaseURL, const Models::IntegrationType& type, std::string_view refreshToken) {
    Net::Request request;
    request.method = "POST";
    request.url =
        webBaseURL.appendingPathComponent("integrations/" + std::string(type.rawValue()) + "/refresh").absoluteString();
    request.idleTimeout = std::chrono::seconds(60);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    const std::string form = "refreshToken=" + formEncoded(refreshToken);
    request.body = Data(form.begin(), form.end());
    return request;
}

Models::IntegrationCredential afterSuccess(const Models::IntegrationCredential& credential, std::string_view body,
                                           Date now) {
    try {
        const JSON json = JSON::decode(body);
        if (!json.isObject()) throw HTTPClientError(HTTPClientError::Case::invalidResponseData);
        const std::string* accessToken = json.stringValue("accessToken");
        if (!accessToken) throw HTTPClientError(HTTPClientError::Case::invalidResponseData);
        Models::IntegrationCredential::Data refreshed{credential.type(), optionalText(json, "userId"), *accessToken};
        refreshed.refreshToken = optionalText(json, "refreshToken");
        refreshed.expiresAt = optionalExpiry(json, "expiresIn", now);
        refreshed.refreshTokenExpiresAt = optionalExpiry(json, "refreshTokenExpiresIn", now);
        if (!refreshed.refreshToken) {
            if (const auto* old = credential.data()) {
                refreshed.refreshToken = old->refreshToken;
                refreshed.refreshTokenExpiresAt = old->refreshTokenExpiresAt;
            }
        }
        return refreshed;
    } catch (...) {
        return afterFailure(credential, std::current_exception());
    }
}

Models::IntegrationCredential afterFailure(const Models::IntegrationCredential& credential,
                                           const std::exception_ptr& error) {
    std::string reason;
    try {
        std::rethrow_exception(error);
    } catch (const HTTPClientError& clientError) {
        if (clientError.errorCase() == HTTPClientError::Case::httpError &&
            clientError.status() == HTTPError(ClientError::badRequest)) {
            const auto& body = clientError.body();
            const std::string* grant = body && body->isObject() ? body->stringValue("error") : nullptr;
            if (grant && *grant == "invalid_grant")
                return Models::IntegrationCredential::Error{credential.type(), "400 - Invalid grant"};
            reason = Localization::localized("http_error_bad_request_reason");
        } else {
            reason = clientError.errorDescription();
        }
    } catch (const std::exception&) {
        reason = HTTPClientError::sessionTaskFailed(PlatformError::from(error)).errorDescription();
    }
    if (credential.error()) return credential;
    Models::IntegrationCredential::Data kept = *credential.data();
    kept.refreshErrorMessage = reason;
    return kept;
}

}  // namespace quoril::HTTPClient::IntegrationRefresh
