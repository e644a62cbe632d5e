#pragma once

#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Accounts/IntegrationType.hpp"
#include "Platform/Foundation/Date.hpp"

#include <optional>
#include <string>
#include <variant>

namespace quoril::Models {

// What the account holds for one integration: usable tokens or an API key (Data), or the record that the
// credential failed for good (Error). Stored only in its dictionary form, inside the encrypted metadata.
class IntegrationCredential {
public:
    struct Data {
        IntegrationType name;
        std::optional<std::string> userID = std::nullopt;
        std::string accessToken;
        std::optional<std::string> refreshToken = std::nullopt;
        std::optional<Date> expiresAt = std::nullopt;
        std::optional<Date> refreshTokenExpiresAt = std::nullopt;
        std::optional<std::string> refreshErrorMessage = std::nullopt;

        // Absent unless "access_token" is text and "name" an integration's raw text; other members that do
        // not read are left absent.
        static std::optional<Data> from(const JSON& dictionary);
        // All seven keys; absent values as null.
        JSON json() const;

        friend bool operator==(const Data&, const Data&) = default;
        std::size_t hash() const noexcept;
    };

    struct Error {
        IntegrationType name;
        std::string error;

        // Absent unless "error" is text and "name" an integration's raw text.
        static std::optional<Error> from(const JSON& dictionary);
        JSON json() const;

        friend bool operator==(const Error&, const Error&) = default;
        std::size_t hash() const noexcept;
    };

    IntegrationCredential(Data data) : value_(std::move(data)) {}
    IntegrationCredential(Error error) : value_(std::move(error)) {}

    // The error form first: a dictionary that is both is an error credential.
    static std::optional<IntegrationCredential> from(const JSON& dictionary);
    JSON json() const;

    const Data* data() const noexcept { return std::get_if<Data>(&value_); }
    const Error* error() const noexcept { return std::get_if<Error>(&value_); }
    IntegrationType type() const noexcept;
    // The access token of a usable credential; absent for an error.
    std::optional<std::string> accessToken() const;

    friend bool operator==(const IntegrationCredential&, const IntegrationCredential&) = default;
    std::size_t hash() const noexcept;

private:
    std::variant<Data, Error> value_;
};

}  // namespace quoril::Models
