#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/IncomingActivities/ActivityTypes.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Accounts/RemotePublicKey.hpp"
#include "Models/Spaces/Space.hpp"
#include "Models/Spaces/SpaceMetadata.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quoril::Models {

// A change queued for one space's timeline on the server. The payload readers check their members in
// order (OutgoingActivityError(invalidJSONObjectForType) with the event), then their identifier texts
// (Identifier::Error); nested keys fail with their own readers' errors.
struct OutgoingTimelineActivity {
    // An account or a device gains access to the space's keys; one reader reports under either event.
    template <typename Traits>
    struct KeysGrant {
        Identifier id;
        std::vector<RemoteEncryptedPrivateKey> encryptedPrivateKeys;

        static KeysGrant fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const KeysGrant&, const KeysGrant&) = default;
        std::size_t hash() const noexcept { return hashFields(id, encryptedPrivateKeys); }
    };
    struct AddAccountEvent {
        static constexpr std::string_view event = "add_account";
    };
    struct AddDeviceEvent {
        static constexpr std::string_view event = "add_device";
    };
    using AddAccountToSpace = KeysGrant<AddAccountEvent>;
    using AddDeviceToSpace = KeysGrant<AddDeviceEvent>;

    // A device loses access; the space's key is rotated to nextPublicKey.
    struct RemoveDeviceFromSpace {
        Identifier id;
        RemotePublicKey nextPublicKey;
        std::vector<RemoteEncryptedPrivateKey> encryptedPrivateKeys;

        static RemoveDeviceFromSpace fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const RemoveDeviceFromSpace&, const RemoveDeviceFromSpace&) = default;
        std::size_t hash() const noexcept { return hashFields(id, nextPublicKey, encryptedPrivateKeys); }
    };

    // An item added with its key sealed to one of the space's public keys. Written under "item_id"; read
    // from "id" first, then "item_id". Metadata that is not an object is neither written nor read.
    struct AddItemToSpace {
        Identifier id;
        Identifier spaceID;
        Identifier targetPublicKeyID;
        Data encryptedItemKey;
        std::optional<JSON> metadata;

        static AddItemToSpace fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const AddItemToSpace&, const AddItemToSpace&) = default;
        std::size_t hash() const noexcept {
            return hashFields(id, spaceID, targetPublicKeyID, encryptedItemKey, metadata);
        }
    };

    struct RemoveItemFromSpace {
        Identifier id;
        Identifier spaceID;

        static RemoveItemFromSpace fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const RemoveItemFromSpace&, const RemoveItemFromSpace&) = default;
        std::size_t hash() const noexcept { return hashFields(id, spaceID); }
    };

    // Coded form: all five keys always, read by the coder.
    struct UpdateItemInSpaceMetadata {
        Identifier itemID;
        Identifier spaceID;
        Identifier targetPublicKeyID;
        JSON metadata;
        std::int64_t generation = 0;

        static UpdateItemInSpaceMetadata fromJSON(const JSON& value);
        JSON toJSON() const;
        friend bool operator==(const UpdateItemInSpaceMetadata&, const UpdateItemInSpaceMetadata&) = default;
        std::size_t hash() const noexcept { return hashFields(itemID, spaceID, targetPublicKeyID, metadata, generation); }
    };

    // The space's settings after the change. Metadata without a numeric "version" is
    // SpaceMetadata::DecodingError(missingVersion); sealed metadata that does not decode is absent.
    struct UpdateSpace {
        Identifier id;
        std::int64_t generation = 0;
        std::string name;
        Space::Theme theme;
        std::optional<SpaceMetadata> metadata;
        std::optional<Data> encryptedMetadata;

        static UpdateSpace fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const UpdateSpace&, const UpdateSpace&) = default;
        std::size_t hash() const noexcept;
    };

    // A new link to the timeline: its own key pair, its symmetric key sealed to the target public key of
    // the space, and the space's private keys sealed to the link.
    struct CreateTimelineLink {
        Identifier id;
        RemoteKeyPair keyPair;
        Data symmetricKey;
        Identifier targetPublicKeyID;
        std::vector<RemoteEncryptedPrivateKey> encryptedSpacePrivateKeys;
        std::optional<Data> encryptedMetadata;

        static CreateTimelineLink fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const CreateTimelineLink&, const CreateTimelineLink&) = default;
        std::size_t hash() const noexcept {
            return hashFields(id, keyPair, symmetricKey, targetPublicKeyID, encryptedSpacePrivateKeys, encryptedMetadata);
        }
    };

    // The events without members: any object reads, and the empty object is written.
    template <typename Tag>
    struct Empty {
        static Empty fromWire(const JSON&) { return {}; }
        JSON json() const { return JSON::dictionary(); }
        friend bool operator==(const Empty&, const Empty&) = default;
        std::size_t hash() const noexcept { return 0; }
    };
    using CreateSpaceEmail = Empty<struct CreateSpaceEmailTag>;
    using RegenerateSpaceEmail = Empty<struct RegenerateSpaceEmailTag>;
    using RemoveSpaceEmail = Empty<struct RemoveSpaceEmailTag>;
    using DeleteTimeline = Empty<struct DeleteTimelineTag>;
    using LeaveTimeline = Empty<struct LeaveTimelineTag>;

    struct Type {
        // The events in case order.
        static constexpr std::array<std::string_view, 13> allEvents{"add_account",
                                                                    "add_device",
                                                                    "add_item_to_space",
                                                                    "create_space_email",
                                                                    "create_timeline_link",
                                                                    "delete_timeline",
                                                                    "leave_timeline",
                                                                    "regenerate_space_email",
                                                                    "remove_device",
                                                                    "remove_item_from_space",
                                                                    "remove_space_email",
                                                                    "update_item_in_space_metadata",
                                                                    "update_space"};

        std::variant<AddAccountToSpace, AddDeviceToSpace, AddItemToSpace, CreateSpaceEmail, CreateTimelineLink,
                     DeleteTimeline, LeaveTimeline, RegenerateSpaceEmail, RemoveDeviceFromSpace, RemoveItemFromSpace,
                     RemoveSpaceEmail, UpdateItemInSpaceMetadata, UpdateSpace>
            value;

        std::string_view event() const noexcept { return allEvents[value.index()]; }
        // The event and its main identifiers; never key material, sealed keys or metadata.
        std::string description() const;
        friend bool operator==(const Type&, const Type&) = default;
        std::size_t hash() const noexcept { return caseHash(value); }
    };

    Identifier id;
    Identifier timelineID;
    Type type;
    std::int64_t attemptCount = 0;
    bool isFailed = false;
    Date createdAt;

    OutgoingTimelineActivity(Identifier id, Identifier timelineID, Type type, std::int64_t attemptCount, bool isFailed,
                             Date createdAt);
    // A new activity: a fresh 16-byte identifier, no attempts, not failed, created now.
    OutgoingTimelineActivity(Identifier timelineID, Type type);
    // Rebuilds a stored activity; an event this kind does not handle throws
    // OutgoingActivityError(unsupportedOutgoingActivity) without looking at the object.
    OutgoingTimelineActivity(Identifier id, Identifier timelineID, std::string_view event, const JSON& json,
                             std::int64_t attemptCount, bool isFailed, Date createdAt);

    std::string_view event() const noexcept { return type.event(); }
    JSON json() const;
    std::string description() const { return type.description(); }

    friend bool operator==(const OutgoingTimelineActivity&, const OutgoingTimelineActivity&) = default;
    std::size_t hash() const noexcept { return hashFields(id, timelineID, type, attemptCount, isFailed, createdAt); }
};

using OutgoingTimelineActivityType = OutgoingTimelineActivity::Type;

}  // namespace quoril::Models
