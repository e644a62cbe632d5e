#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quoril::Server {

// A device as the server knows it: registered with its public keys, verified once it answered its challenge.
struct DeviceRecord {
    std::string id;
    std::string name;
    std::string color;
    std::optional<std::string> iconName;
    Data sealingPublicKey;
    Data signingPublicKey;
    bool verified = false;
    bool removed = false;
    std::int64_t registeredAt = 0;  // seconds since 1970, of the latest registration

    bool operator==(const DeviceRecord&) const = default;
};

// The plaintext sealed to a registering device; answered once, before it expires.
struct ChallengeRecord {
    std::string id;
    std::string deviceID;
    Data plaintext;
    std::int64_t expiresAt = 0;  // seconds since 1970

    bool operator==(const ChallengeRecord&) const = default;
};

// What the server keeps. Each call is one transaction: a change is either whole or absent. Narrow on
// purpose, so that another database can stand behind it. Used from one thread at a time.
class ServerStorage {
public:
    virtual ~ServerStorage() = default;

    // Runs the work, and every call it makes, in one transaction: committed when it returns, rolled back
    // when it throws. Calls inside it (and nested transactions) keep their own all-or-nothing.
    virtual void inTransaction(const std::function<void()>& work) = 0;
    virtual std::optional<DeviceRecord> device(const std::string& id) = 0;
    // Stores the device (replacing an unverified one of the same id, whose challenges go) with its new
    // challenge, dropping every challenge expired by `now` and every device still unverified that
    // registered at or before `unverifiedBefore`.
    virtual void saveRegistration(const DeviceRecord& device, const ChallengeRecord& challenge, std::int64_t now,
                                  std::int64_t unverifiedBefore) = 0;
    virtual std::optional<ChallengeRecord> challenge(const std::string& id) = 0;
    // Deletes the challenge and marks its device verified; false when the challenge was already used.
    virtual bool completeChallenge(const std::string& challengeID) = 0;
    virtual void deleteChallenge(const std::string& challengeID) = 0;
    // Records a connect nonce's random part for the device until `expiresAt`, dropping those expired by
    // `now`; false when it is already recorded (a replay).
    virtual bool rememberNonce(const std::string& deviceID, const Data& random, std::int64_t expiresAt,
                               std::int64_t now) = 0;
};

}  // namespace quoril::Server
