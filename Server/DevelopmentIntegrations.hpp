#pragma once

#include "Server/DeviceRegistry.hpp"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace quoril::Server {

// The product site's refresh of integration credentials, for development: no provider stands behind it. A
// refresh token works once; its answer carries a new access token and a new refresh token, and a spent refresh
// token is refused as "invalid_grant", as a provider refuses a revoked one. The token comes in a form body
// only: a token in the address would end up in logs.
class DevelopmentIntegrations {
public:
    using RandomText = std::function<std::string()>;
    // Fresh token text; random by default.
    explicit DevelopmentIntegrations(RandomText randomText = {});

    static constexpr std::int64_t accessTokenLifetime = 3600;              // seconds
    static constexpr std::int64_t refreshTokenLifetime = 30 * 24 * 3600;  // seconds

    // POST /integrations/<type>/refresh: `query` is the request target's query (without "?"), if any.
    HTTPAnswer refresh(std::string_view type, std::string_view query, std::string_view contentType,
                       std::string_view body);

private:
    RandomText randomText_;
    std::mutex mutex_;
    std::set<std::string> spent_;  // digests of the refresh tokens already used, never the tokens
};

}  // namespace quoril::Server
