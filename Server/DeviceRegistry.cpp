#include "Server/DeviceRegistry.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Platform/Foundation/SecureRandom.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Shared/EncryptionError.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Accounts/DeviceColor.hpp"
#include "Platform/Log/Logger.hpp"
#include "Server/ConnectNonce.hpp"

#include <sodium.h>

#include <chrono>

namespace quoril::Server {

namespace {

const Logger& log() {
    static const Logger logger("app.quoril.server", "devices");
    return logger;
}

constexpr std::size_t challengeSize = 32;
constexpr std::size_t identifierSize = 16;
// Bounds of a device's descriptive texts, in bytes: far above any real name, far below a flood.
constexpr std::size_t maximumNameSize = 256;
constexpr std::size_t maximumIconNameSize = 128;

struct Malformed {
    std::string reason;
};

JSON parseObject(std::string_view body) {
    JSON json;
    try {
        json = JSON::decode(body);
    } catch (const JSON::Error&) {
        throw Malformed{"body is not JSON"};
    }
    if (!json.isObject()) throw Malformed{"body is not a JSON object"};
    return json;
}

const std::string& requiredText(const JSON& object, std::string_view key) {
    const std::string* text = object.stringValue(key);
    if (!text || text->empty()) throw Malformed{"missing or invalid " + std::string(key)};
    return *text;
}

const std::string& identifierText(const JSON& object, std::string_view key) {
    const std::string& text = requiredText(object, key);
    if (!DeviceRegistry::isCanonicalIdentifier(text)) throw Malformed{"invalid " + std::string(key)};
    return text;
}

const std::string& boundedText(const JSON& object, std::string_view key, std::size_t maximumSize) {
    const std::string& text = requiredText(object, key);
    if (text.size() > maximumSize) throw Malformed{std::string(key) + " too long"};
    return text;
}

Data requiredBytes(const JSON& object, std::string_view key, std::size_t size) {
    auto bytes = base64URLDecoded(requiredText(object, key));
    if (!bytes || bytes->size() != size) throw Malformed{"invalid " + std::string(key)};
    return *bytes;
}

bool constantTimeEqual(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    return left.empty() || sodium_memcmp(left.data(), right.data(), left.size()) == 0;
}

}  // namespace

DeviceRegistry::DeviceRegistry(ServerStorage& storage, Options options)
    : storage_(storage), options_(std::move(options)) {}

std::int64_t DeviceRegistry::now() const {
    if (options_.now) return options_.now();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool DeviceRegistry::isCanonicalIdentifier(std::string_view text) {
    // 16 bytes are 22 characters; decoding and encoding again refuses padding and stray low bits.
    if (text.size() != 22) return false;
    auto bytes = base64URLDecoded(text);
    return bytes && bytes->size() == identifierSize && base64URLEncodedString(*bytes) == text;
}

HTTPAnswer DeviceRegistry::errorAnswer(unsigned status, std::string_view reason) {
    return {status, JSON::dictionary({{"code", JSON(status)}, {"reason", JSON(reason)}})};
}

HTTPAnswer DeviceRegistry::registerDevice(std::string_view body) {
    DeviceRecord device;
    try {
        JSON json = parseObject(body);
        device.id = identifierText(json, "id");
        device.name = boundedText(json, "name", maximumNameSize);
        device.color = requiredText(json, "color");
        if (!Models::DeviceColor::fromStringValue(device.color)) throw Malformed{"invalid color"};
        if (json.find("icon_name")) device.iconName = boundedText(json, "icon_name", maximumIconNameSize);
        device.sealingPublicKey = requiredBytes(json, "sealing_public_key", Encryption::PublicBox::publicKeySize);
        device.signingPublicKey =
            requiredBytes(json, "signing_public_key", Encryption::PublicSignature::publicKeySize);
    } catch (const Malformed& malformed) {
        return errorAnswer(400, malformed.reason);
    }

    if (auto existing = storage_.device(device.id); existing && (existing->verified || existing->removed)) {
        log().info("register refused", {logPublic("device", device.id), logPublic("reason", "registered")});
        return errorAnswer(409, "device already registered");
    }

    ChallengeRecord challenge;
    challenge.id = Identifier::random(16).base64URLEncodedString();
    challenge.deviceID = device.id;
    challenge.plaintext.resize(challengeSize);
    fillWithSecureRandomBytes(challenge.plaintext);
    std::int64_t current = now();
    challenge.expiresAt = current + options_.challengeLifetime;
    device.registeredAt = current;
    Data sealed;
    try {
        sealed = Encryption::PublicBox::seal(challenge.plaintext, device.sealingPublicKey);
    } catch (const Shared::EncryptionError&) {
        // 32 bytes that are no usable public key (the all-zero point, say): the client's fault, not the server's.
        return errorAnswer(400, "invalid sealing_public_key");
    }
    storage_.saveRegistration(device, challenge, current, current - options_.unverifiedDeviceLifetime);
    log().info("register", {logPublic("device", device.id), logPublic("challenge", challenge.id)});
    return {201, JSON::dictionary({{"id", JSON(challenge.id)}, {"encrypted_data", JSON(base64URLEncodedString(sealed))}})};
}

HTTPAnswer DeviceRegistry::answerChallenge(std::string_view body) {
    std::string challengeID;
    Data signature;
    try {
        JSON json = parseObject(body);
        challengeID = identifierText(json, "id");
        signature = requiredBytes(json, "signature", Encryption::PublicSignature::signatureSize);
    } catch (const Malformed& malformed) {
        return errorAnswer(400, malformed.reason);
    }

    auto challenge = storage_.challenge(challengeID);
    if (!challenge) return errorAnswer(404, "unknown challenge");
    if (now() >= challenge->expiresAt) {
        storage_.deleteChallenge(challengeID);
        return errorAnswer(410, "challenge expired");
    }
    auto device = storage_.device(challenge->deviceID);
    if (!device) return errorAnswer(404, "unknown challenge");
    if (!Encryption::PublicSignature::verify(challenge->plaintext, signature, device->signingPublicKey)) {
        log().info("challenge refused", {logPublic("device", device->id), logPublic("reason", "signature")});
        return errorAnswer(403, "bad signature");
    }
    if (!storage_.completeChallenge(challengeID)) return errorAnswer(404, "unknown challenge");
    log().info("device verified", {logPublic("device", device->id)});
    return {201, JSON::dictionary({{"id", JSON(device->id)}})};
}

std::optional<std::string> DeviceRegistry::authorizeSocket(const SocketQuery& query) {
    if (!constantTimeEqual(query.sharedSecret, options_.sharedSecret)) {
        log().info("socket refused", {logPublic("reason", "shared secret")});
        return std::nullopt;
    }
    if (query.vsn != "2.0.0") {
        log().info("socket refused", {logPublic("reason", "protocol version")});
        return std::nullopt;
    }
    return provenDevice(query.deviceID, query.connectNonce, "socket refused");
}

std::optional<std::string> DeviceRegistry::provenDevice(std::string_view deviceID, std::string_view nonceText,
                                                        std::string_view refusal) {
    auto refuse = [&](std::string_view reason) -> std::optional<std::string> {
        log().info(std::string(refusal), {logPublic("reason", reason)});
        return std::nullopt;
    };
    if (!isCanonicalIdentifier(deviceID)) return refuse("device");
    auto device = storage_.device(std::string(deviceID));
    if (!device || !device->verified || device->removed) return refuse("device");
    auto nonce = ConnectNonce::parse(nonceText);
    if (!nonce) return refuse("nonce form");
    std::int64_t current = now();
    std::int64_t window = options_.nonceWindow;
    if (nonce->time > current + window || nonce->time < current - window) return refuse("nonce time");
    if (!nonce->verify(device->signingPublicKey)) return refuse("nonce signature");
    if (!storage_.rememberNonce(device->id, nonce->random, nonce->time + window, current)) {
        return refuse("nonce replayed");
    }
    return device->id;
}

std::optional<std::string> DeviceRegistry::authorizeDeviceRequest(std::string_view pathDeviceID,
                                                                  std::optional<std::string_view> deviceHeader,
                                                                  std::string_view nonce) {
    if (deviceHeader && *deviceHeader != pathDeviceID) {
        log().info("device request refused", {logPublic("reason", "device header")});
        return std::nullopt;
    }
    return provenDevice(pathDeviceID, nonce, "device request refused");
}

}  // namespace quoril::Server
