#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Server {

// The development stand-in for an identity provider: it signs tokens ("header.claims.signature", base64url,
// Ed25519) carrying "iss", "aud", "exp", "sub", "email" and "nonce", and trusts only its own. No real
// provider is reachable from here; production would check the provider's published keys instead.
class IdentityTokens {
public:
    struct Identity {
        std::string subject;
        std::optional<std::string> email;
    };

    static constexpr std::string_view issuer = "quoril-development-issuer";
    static constexpr std::string_view audience = "app.velmora.web.signin";

    // A new issuer with a key of its own, made at start and never stored.
    IdentityTokens();

    // A token for the subject that expires `lifetime` seconds after `now` (seconds since 1970).
    std::string issue(const std::string& subject, const std::string& email, const std::string& nonce, std::int64_t now,
                      std::int64_t lifetime = 600) const;
    // The identity of a token this issuer signed for the audience that has not expired at `now`; absent
    // for anything else.
    std::optional<Identity> verify(std::string_view token, std::int64_t now) const;

private:
    Data publicKey_;
    Data privateKey_;
};

}  // namespace quoril::Server
