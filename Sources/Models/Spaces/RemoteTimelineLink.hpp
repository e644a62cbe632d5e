#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Accounts/RemotePublicKey.hpp"
#include "Models/Spaces/Timeline.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace quoril::Models {

// A timeline link as the server sends it: full (all a device needs to join through it) or partial (the
// timeline's identifier alone). The link's private key travels only encrypted, its metadata sealed.
struct RemoteTimelineLink {
    struct Challenge {
        Identifier id;
        Data encryptedData;

        // Server form {"id", "encrypted_data"}: both values first (RemoteCodingError "Challenge"), then the
        // "id" text (Identifier::Error).
        static Challenge fromWire(const JSON& json);
        JSON json() const;

        friend bool operator==(const Challenge&, const Challenge&) = default;
        std::size_t hash() const noexcept { return hashFields(id, encryptedData); }
    };

    struct Full {
        Challenge challenge;
        RemoteTimeline timeline;
        std::vector<RemoteEncryptedPrivateKey> encryptedSpacePrivateKeys;

        friend bool operator==(const Full&, const Full&) = default;
    };

    struct Partial {
        Identifier timelineID;

        friend bool operator==(const Partial&, const Partial&) = default;
    };

    using Type = std::variant<Full, Partial>;

    Identifier id;
    std::int64_t generation = 0;
    RemoteKeyPair keyPair;
    Type type;
    std::optional<JSON> metadata;
    std::optional<Data> encryptedMetadata;
    std::optional<Date> expiresAt;
    std::optional<Date> deletedAt;

    // The partial link's timeline, or the full link's timeline's identifier.
    const Identifier& timelineID() const noexcept;
    // The full link's keys (possibly none); absent for a partial link.
    std::optional<std::vector<RemoteEncryptedPrivateKey>> encryptedPrivateKeys() const;

    // Server form. Check order: "id", "generation", "keypair" object; then full when "challenge" and
    // "timeline" are objects and "encrypted_space_private_keys" an array of objects (their readers' errors
    // pass through), else partial when "timeline_id" is a string (Identifier::Error when not base64url),
    // else neither (all RemoteCodingError "TimelineLink"); "metadata", "encrypted_metadata", "expires_at",
    // "deleted_at" absent when they do not read; the "id" text; last the key pair (RemoteCodingError
    // "Keypair").
    static RemoteTimelineLink fromWire(const JSON& json);
    // "expires_at" is written as null when absent; every other absent field is left out.
    JSON json() const;

    friend bool operator==(const RemoteTimelineLink&, const RemoteTimelineLink&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
