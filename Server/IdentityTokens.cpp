#include "Server/IdentityTokens.hpp"

#include "Base64URL/Base64URL.hpp"
#include "JSON/JSON.hpp"

#include <sodium.h>

namespace quoril::Server {

namespace {

std::string encoded(std::string_view text) {
    return base64URLEncodedString(Data(text.begin(), text.end()));
}

std::optional<Data> decoded(std::string_view text) {
    return base64URLDecoded(text);
}

}  // namespace

IdentityTokens::IdentityTokens() : publicKey_(crypto_sign_PUBLICKEYBYTES), privateKey_(crypto_sign_SECRETKEYBYTES) {
    crypto_sign_keypair(publicKey_.data(), privateKey_.data());
}

std::string IdentityTokens::issue(const std::string& subject, const std::string& email, const std::string& nonce,
                                  std::int64_t now, std::int64_t lifetime) const {
    JSON header = JSON::dictionary({{"alg", JSON("EdDSA")}, {"typ", JSON("JWT")}});
    JSON claims = JSON::dictionary({{"iss", JSON(std::string(issuer))},
                                    {"aud", JSON(std::string(audience))},
                                    {"exp", JSON(now + lifetime)},
                                    {"iat", JSON(now)},
                                    {"sub", JSON(subject)},
                                    {"email", JSON(email)},
                                    {"nonce", JSON(nonce)}});
    std::string signedPart = encoded(header.encode()) + "." + encoded(claims.encode());
    Data signature(crypto_sign_BYTES);
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(signedPart.data()),
                         signedPart.size(), privateKey_.data());
    return signedPart + "." + base64URLEncodedString(signature);
}

std::optional<IdentityTokens::Identity> IdentityTokens::verify(std::string_view token, std::int64_t now) const {
    auto first = token.find('.');
    auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
    std::string_view signedPart = token.substr(0, second);
    auto signature = decoded(token.substr(second + 1));
    if (!signature || signature->size() != crypto_sign_BYTES) return std::nullopt;
    if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(signedPart.data()),
                                    signedPart.size(), publicKey_.data()) != 0) {
        return std::nullopt;
    }
    auto header = decoded(token.substr(0, first));
    auto claimsBytes = decoded(token.substr(first + 1, second - first - 1));
    if (!header || !claimsBytes) return std::nullopt;
    JSON claims;
    try {
        if (JSON::decode(std::string(header->begin(), header->end())).stringValue("alg") == nullptr)
            return std::nullopt;
        claims = JSON::decode(std::string(claimsBytes->begin(), claimsBytes->end()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string* tokenIssuer = claims.stringValue("iss");
    const std::string* tokenAudience = claims.stringValue("aud");
    const std::string* subject = claims.stringValue("sub");
    auto expiry = claims.intValue("exp");
    if (!tokenIssuer || *tokenIssuer != issuer || !tokenAudience || *tokenAudience != audience) return std::nullopt;
    if (!subject || subject->empty() || !expiry || *expiry <= now) return std::nullopt;
    const std::string* email = claims.stringValue("email");
    return Identity{*subject, email ? std::optional<std::string>(*email) : std::nullopt};
}

}  // namespace quoril::Server
