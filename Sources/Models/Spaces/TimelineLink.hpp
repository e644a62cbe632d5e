#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/JSONDocument.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Spaces/RemoteTimelineLink.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quoril::Models {

struct TimelineLinkMetadataTraits {
    static constexpr const char* errorDomain = "TimelineLinkMetadata.DecodingError";
    static constexpr bool acceptsDictionaryWrapper = false;
};

struct TimelineLinkEncryptedMetadataTraits {
    static constexpr const char* errorDomain = "TimelineLinkEncryptedMetadata.DecodingError";
    static constexpr bool acceptsDictionaryWrapper = false;
};

// A link's metadata that travels in the clear: an object with a numeric "version", carried unchanged.
class TimelineLinkMetadata : public JSONDocument<TimelineLinkMetadataTraits> {
public:
    using JSONDocument::JSONDocument;
    static TimelineLinkMetadata empty() { return TimelineLinkMetadata(emptyObject()); }

    // Stored form: the bare object; the older {"dictionary": {...}} form is read too.
    static TimelineLinkMetadata fromJSON(const JSON& value) {
        return decodeWrappedDocument<TimelineLinkMetadata>(value);
    }
    JSON toJSON() const { return json_; }
};

// A link's metadata that travels sealed to the link's public key, held here in the clear.
class TimelineLinkEncryptedMetadata : public JSONDocument<TimelineLinkEncryptedMetadataTraits> {
public:
    using JSONDocument::JSONDocument;
    static TimelineLinkEncryptedMetadata empty() { return TimelineLinkEncryptedMetadata(emptyObject()); }

    static TimelineLinkEncryptedMetadata fromJSON(const JSON& value) {
        return decodeWrappedDocument<TimelineLinkEncryptedMetadata>(value);
    }
    JSON toJSON() const { return json_; }
};

// A link that opens a space's timeline to whoever holds its secret key, as this device keeps it: the secret
// key and the link's key pair in the clear, both metadata objects opened, and what the server last sent.
struct TimelineLink {
    struct CompareBase {
        TimelineLinkMetadata metadata;
        TimelineLinkEncryptedMetadata encryptedMetadata;
        std::optional<Date> expiresAt;

        friend bool operator==(const CompareBase&, const CompareBase&) = default;
        std::size_t hash() const noexcept { return hashFields(metadata, encryptedMetadata, expiresAt); }
    };

    Identifier id;
    Identifier timelineID;
    std::int64_t generation = 0;
    Data symmetricKey;
    KeyPair keyPair;
    TimelineLinkMetadata metadata;
    TimelineLinkEncryptedMetadata encryptedMetadata;
    bool isLocalOnly = false;
    bool isJoined = false;
    std::optional<Date> expiresAt;
    std::optional<CompareBase> compareBase;
    std::int64_t uiVersion = 0;

    // A link first received from the server, its key pair and metadata already opened: joined, not local
    // only, uiVersion 1, and a compare base of the given metadata and the server's expiry.
    static TimelineLink fromRemote(const RemoteTimelineLink& remote, Data symmetricKey, KeyPair keyPair,
                                   TimelineLinkMetadata metadata, TimelineLinkEncryptedMetadata encryptedMetadata);
    // The partial server form, with the key pair and encrypted metadata as already sealed by the caller.
    RemoteTimelineLink remoteTimelineLink(RemoteKeyPair encryptedKeyPair, Data sealedMetadata) const;

    // True without a compare base; otherwise whether either metadata object or the expiry differs from it.
    bool hasLocalChanges() const;

    // For logs: the secret and private keys appear only by their length.
    std::string description() const;

    friend bool operator==(const TimelineLink&, const TimelineLink&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
