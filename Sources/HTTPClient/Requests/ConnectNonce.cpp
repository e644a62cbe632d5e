#include "HTTPClient/Requests/ConnectNonce.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/SecureRandom.hpp"

#include <chrono>

namespace quoril::HTTPClient {

std::string makeConnectNonce(std::span<const std::uint8_t> privateSigningKey,
                             std::optional<std::int64_t> secondsSince1970) {
    const auto seconds = secondsSince1970.value_or(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const auto timestamp = std::to_string(seconds);
    Data message(8);
    if (!readSecureRandomBytes(message)) throw Error("NSOSStatusErrorDomain", -1, "randomBytesUnavailable");
    const auto random = base64URLEncodedString(message);
    message.push_back('.');
    message.insert(message.end(), timestamp.begin(), timestamp.end());
    const auto signature = Encryption::PublicSignature::sign(message, privateSigningKey);
    return random + "." + timestamp + "." + base64URLEncodedString(signature);
}

}  // namespace quoril::HTTPClient
