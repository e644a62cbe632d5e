#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Accounts/Device.hpp"
#include "Models/Accounts/Email.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Models {

// The server form of the signed-in account. The private keys and `encryptedMetadata` are sealed bytes here
// (the local record holds them opened); this value neither seals nor opens them.
struct RemoteCurrentAccount {
    Identifier id;
    std::int64_t activityOffset = 0;
    std::string name;
    std::optional<Data> salt;
    std::optional<std::string> shareCode;
    Data sealingPublicKey;
    Data encryptedSealingPrivateKey;
    Data signingPublicKey;
    Data encryptedSigningPrivateKey;
    JSON metadata;
    Data encryptedMetadata;
    Date insertedAt;
    std::vector<RemoteEmail> emails;
    std::vector<RemoteDevice> devices;
    std::int64_t generation = 0;
    std::optional<Identifier> timelineID;

    // Server form, checked in this order: the account's own required keys (RemoteCodingError
    // "RemoteCurrentAccount"), "account_timeline_id", "salt", "share_code", the "id" text, then each e-mail
    // and device with its own reader.
    static RemoteCurrentAccount fromWire(const JSON& json);
    // Sixteen entries; salt, share code and timeline identifier as null when absent.
    JSON json() const;

    // Coded form: the same keys; absent optionals left out.
    JSON toJSON() const;
    static RemoteCurrentAccount fromJSON(const JSON& value);

    friend bool operator==(const RemoteCurrentAccount&, const RemoteCurrentAccount&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
