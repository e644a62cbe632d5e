#include "Models/Accounts/IntegrationCredential.hpp"

#include "Models/Coding/JSONCodingError.hpp"
#include "Models/Coding/SharedPreciseDateFormatter.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {
namespace {

std::optional<IntegrationType> integrationName(const JSON& dictionary) {
    const std::string* text = dictionary.stringValue("name");
    if (!text) return std::nullopt;
    return IntegrationType::fromRawValue(*text);
}

std::optional<Date> optionalDate(const JSON& dictionary, std::string_view key) {
    const std::string* text = dictionary.stringValue(key);
    if (!text) return std::nullopt;
    return sharedPreciseDateFormatter().date(*text);
}

}  // namespace

std::optional<IntegrationCredential::Data> IntegrationCredential::Data::from(const JSON& dictionary) {
    const std::string* accessToken = dictionary.stringValue("access_token");
    if (!accessToken) return std::nullopt;
    auto name = integrationName(dictionary);
    if (!name) return std::nullopt;
    return Data{*name,
                optionalText(dictionary, "user_id"),
                *accessToken,
                optionalText(dictionary, "refresh_token"),
                optionalDate(dictionary, "expires_at"),
                optionalDate(dictionary, "refresh_token_expires_at"),
                optionalText(dictionary, "refresh_error_message")};
}

JSON IntegrationCredential::Data::json() const {
    WireWriter writer;
    writer.put("name", name.rawValue()).put("access_token", accessToken);
    writer.putOrNull("user_id", userID).putOrNull("refresh_token", refreshToken);
    writer.putOrNull("expires_at", expiresAt).putOrNull("refresh_token_expires_at", refreshTokenExpiresAt);
    writer.putOrNull("refresh_error_message", refreshErrorMessage);
    return std::move(writer).json();
}

std::size_t IntegrationCredential::Data::hash() const noexcept {
    return hashFields(name, userID, accessToken, refreshToken, expiresAt, refreshTokenExpiresAt, refreshErrorMessage);
}

std::optional<IntegrationCredential::Error> IntegrationCredential::Error::from(const JSON& dictionary) {
    const std::string* error = dictionary.stringValue("error");
    if (!error) return std::nullopt;
    auto name = integrationName(dictionary);
    if (!name) return std::nullopt;
    return Error{*name, *error};
}

JSON IntegrationCredential::Error::json() const {
    return JSON::dictionary({{"name", name.rawValue()}, {"error", error}});
}

std::size_t IntegrationCredential::Error::hash() const noexcept {
    return hashFields(name, error);
}

std::optional<IntegrationCredential> IntegrationCredential::from(const JSON& dictionary) {
    if (auto error = Error::from(dictionary)) return IntegrationCredential(std::move(*error));
    if (auto data = Data::from(dictionary)) return IntegrationCredential(std::move(*data));
    return std::nullopt;
}

JSON IntegrationCredential::json() const {
    return std::visit([](const auto& payload) { return payload.json(); }, value_);
}

IntegrationType IntegrationCredential::type() const noexcept {
    return std::visit([](const auto& payload) { return payload.name; }, value_);
}

std::optional<std::string> IntegrationCredential::accessToken() const {
    if (const Data* usable = data()) return usable->accessToken;
    return std::nullopt;
}

std::size_t IntegrationCredential::hash() const noexcept {
    std::size_t seed = value_.index();
    hashCombine(seed, std::visit([](const auto& payload) { return payload.hash(); }, value_));
    return seed;
}

}  // namespace quoril::Models
