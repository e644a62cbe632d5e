#pragma once

#include "JSON/JSON.hpp"
#include "Server/ServerStorage.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Server {

struct HTTPAnswer {
    unsigned status = 200;
    JSON body;
};

// The query of a socket upgrade, already decoded with form rules.
struct SocketQuery {
    std::string deviceID;
    std::string sharedSecret;
    std::string connectNonce;
    std::string vsn;
};

// Registers devices through a sealed challenge and decides which sockets a device may open.
class DeviceRegistry {
public:
    struct Options {
        std::string sharedSecret;
        std::int64_t nonceWindow = 300;         // seconds a connect nonce stays acceptable either side of now
        std::int64_t challengeLifetime = 600;  // seconds
        std::function<std::int64_t()> now;     // seconds since 1970; the system clock when empty
        std::int64_t unverifiedDeviceLifetime = 86'400;  // seconds a device may leave its challenge unanswered
    };

    DeviceRegistry(ServerStorage& storage, Options options);

    // POST /api/v1/devices/new and POST /api/v1/devices.
    HTTPAnswer registerDevice(std::string_view body);
    HTTPAnswer answerChallenge(std::string_view body);
    // The device a socket belongs to, or absent when the upgrade is refused.
    std::optional<std::string> authorizeSocket(const SocketQuery& query);
    // A request for one device's own resources (its notifications, binary transfers): the device in the path,
    // named again by the device header when the request carries one, and proven by a fresh signed nonce.
    // The device, or absent when the request is refused.
    std::optional<std::string> authorizeDeviceRequest(std::string_view pathDeviceID,
                                                      std::optional<std::string_view> deviceHeader,
                                                      std::string_view nonce);

    static HTTPAnswer errorAnswer(unsigned status, std::string_view reason);
    ServerStorage& storage() const { return storage_; }
    // 16 bytes in unpadded base64url, written the one way an encoder writes them.
    static bool isCanonicalIdentifier(std::string_view text);

private:
    std::int64_t now() const;
    // The verified device whose fresh nonce this is; a refusal is logged under the given phrase.
    std::optional<std::string> provenDevice(std::string_view deviceID, std::string_view nonce,
                                            std::string_view refusal);

    ServerStorage& storage_;
    Options options_;
};

}  // namespace quoril::Server
