#include "Server/DevelopmentIntegrations.hpp"

#include "Identifier/Identifier.hpp"

#include <boost/url/parse_query.hpp>
#include <sodium.h>

#include <array>

namespace quoril::Server {

namespace {

HTTPAnswer oauthError(std::string_view error) {
    return {400, JSON::dictionary({{"error", JSON(std::string(error))}})};
}

std::string digest(std::string_view token) {
    std::array<unsigned char, crypto_generichash_BYTES> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return {reinterpret_cast<const char*>(hash.data()), hash.size()};
}

// The form member's value ("+" a space, %XX decoded); absent when the body is no form or lacks it.
std::optional<std::string> formValue(std::string_view body, std::string_view key) {
    auto parsed = boost::urls::parse_query(body);
    if (!parsed) return std::nullopt;
    boost::urls::encoding_opts form;
    form.space_as_plus = true;
    std::optional<std::string> found;
    for (auto param : *parsed) {
        if (param.key.decode(form) != key) continue;
        if (found) return std::nullopt;  // two tokens: which one was meant is unclear
        found = param.value.decode(form);
    }
    return found;
}

}  // namespace

DevelopmentIntegrations::DevelopmentIntegrations(RandomText randomText) : randomText_(std::move(randomText)) {
    if (!randomText_) {
        randomText_ = [] { return Identifier::random(32).pathComponent(); };
    }
}

HTTPAnswer DevelopmentIntegrations::refresh(std::string_view type, std::string_view query,
                                            std::string_view contentType, std::string_view body) {
    if (type != "figma" && type != "github" && type != "slack") {
        return {404, JSON::dictionary({{"error", JSON(std::string("unknown_integration"))}})};
    }
    if (!query.empty()) return oauthError("invalid_request");
    const auto mediaType = contentType.substr(0, contentType.find(';'));
    if (mediaType != "application/x-www-form-urlencoded") return oauthError("invalid_request");
    const auto token = formValue(body, "refreshToken");
    if (!token || token->empty()) return oauthError("invalid_request");
    {
        std::lock_guard lock(mutex_);
        if (!spent_.insert(digest(*token)).second) return oauthError("invalid_grant");
    }
    return {200, JSON::dictionary({{"accessToken", JSON(randomText_())},
                                   {"expiresIn", JSON(accessTokenLifetime)},
                                   {"refreshToken", JSON(randomText_())},
                                   {"refreshTokenExpiresIn", JSON(refreshTokenLifetime)}})};
}

}  // namespace quoril::Server
