#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Accounts/Account.hpp"
#include "Models/IncomingActivities/ActivityCases.hpp"
#include "Models/IncomingActivities/ActivityTypes.hpp"
#include "Models/Accounts/Device.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Spaces/ItemMembership.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Models/Spaces/RemoteItem.hpp"
#include "Models/Spaces/RemoteItemWithAttachments.hpp"
#include "Models/Accounts/RemotePublicKey.hpp"
#include "Models/Spaces/RemoteSpace.hpp"
#include "Models/Spaces/RemoteTimelineLink.hpp"
#include "Models/Spaces/Timeline.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace quoril::Models {

// One entry of a timeline's activity log (the shared log of one space), read and written member by member.
// Each case reads its payload's members in order (RemoteCodingError with the wire type), lets the entry
// check its own "id", then makes its identifiers and records; the "timeline_id" text is checked last.
struct TimelineActivity {
    using EntryReader = ActivityCases::EntryReader;

    template <typename Traits>
    using IdentifierCase = ActivityCases::IdentifierCase<Traits>;
    struct AccountKey {
        static constexpr const char* key = "account_id";
    };
    struct AttachmentKey {
        static constexpr const char* key = "attachment_id";
    };
    struct DeviceKey {
        static constexpr const char* key = "device_id";
    };

    using AccountLeftTimeline = IdentifierCase<AccountKey>;
    struct AddAccount {
        RemoteAccount account;
        static AddAccount read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const AddAccount&, const AddAccount&) = default;
        std::size_t hash() const noexcept { return account.hash(); }
    };
    struct AddDevice {
        RemoteDevice device;
        static AddDevice read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const AddDevice&, const AddDevice&) = default;
        std::size_t hash() const noexcept { return device.hash(); }
    };
    // The membership's item is the item's own identifier; its generation, metadata and insertion time come
    // from the optional "item_in_space_" members (0, none and the entry's insertion time when absent).
    struct AddItemToSpace {
        RemoteItem item;
        Identifier spaceID;
        RemoteItemMembership itemMembership;
        Data encryptedItemKey;
        Identifier targetID;
        static AddItemToSpace read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const AddItemToSpace&, const AddItemToSpace&) = default;
        std::size_t hash() const noexcept {
            return hashFields(item, spaceID, itemMembership, encryptedItemKey, targetID);
        }
    };
    struct CreateAttachment {
        RemoteAttachment attachment;
        static CreateAttachment read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const CreateAttachment&, const CreateAttachment&) = default;
        std::size_t hash() const noexcept { return attachment.hash(); }
    };
    struct CreateTimelineLink {
        RemoteTimelineLink timelineLink;
        Data encryptedLinkKey;
        Identifier targetID;
        static CreateTimelineLink read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const CreateTimelineLink&, const CreateTimelineLink&) = default;
        std::size_t hash() const noexcept { return hashFields(timelineLink, encryptedLinkKey, targetID); }
    };
    using DeleteAttachment = IdentifierCase<AttachmentKey>;
    using DeviceLeftTimeline = IdentifierCase<DeviceKey>;
    // A member removed, with the space's next public key after rotation.
    template <typename Traits>
    struct Removal {
        Identifier id;
        RemotePublicKey next;
        static Removal read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const Removal&, const Removal&) = default;
        std::size_t hash() const noexcept { return hashFields(id, next); }
    };
    using RemoveAccount = Removal<AccountKey>;
    using RemoveDevice = Removal<DeviceKey>;
    struct RemoveItemFromSpace {
        Identifier itemID;
        Identifier spaceID;
        static RemoveItemFromSpace read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const RemoveItemFromSpace&, const RemoveItemFromSpace&) = default;
        std::size_t hash() const noexcept { return hashFields(itemID, spaceID); }
    };
    struct TickItem {
        RemoteItemWithAttachments item;
        Data encryptedItemKey;
        Identifier spaceID;
        Identifier targetID;
        static TickItem read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const TickItem&, const TickItem&) = default;
        std::size_t hash() const noexcept { return hashFields(item, encryptedItemKey, spaceID, targetID); }
    };
    struct UpdateAccount {
        RemoteAccount account;
        static UpdateAccount read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const UpdateAccount&, const UpdateAccount&) = default;
        std::size_t hash() const noexcept { return account.hash(); }
    };
    // The two attributions are taken as sent; text that is not base64url fails as soon as it is read.
    struct UpdateAttachment {
        RemoteAttachment attachment;
        std::optional<Identifier> updatedByDeviceID;
        std::optional<Identifier> updatedByAccountID;
        static UpdateAttachment read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const UpdateAttachment&, const UpdateAttachment&) = default;
        std::size_t hash() const noexcept { return hashFields(attachment, updatedByDeviceID, updatedByAccountID); }
    };
    struct UpdateItem {
        RemoteItem item;
        static UpdateItem read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
        std::size_t hash() const noexcept { return item.hash(); }
    };
    // All three "item_in_space_" members are required here.
    struct UpdateItemInSpaceMetadata {
        Identifier spaceID;
        Identifier itemID;
        RemoteItemMembership itemMembership;
        Identifier targetID;
        static UpdateItemInSpaceMetadata read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const UpdateItemInSpaceMetadata&, const UpdateItemInSpaceMetadata&) = default;
        std::size_t hash() const noexcept { return hashFields(spaceID, itemID, itemMembership, targetID); }
    };
    struct UpdateSpace {
        RemoteSpace space;
        static UpdateSpace read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const UpdateSpace&, const UpdateSpace&) = default;
        std::size_t hash() const noexcept { return space.hash(); }
    };
    struct UpdateTimeline {
        RemoteTimeline timeline;
        static UpdateTimeline read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const UpdateTimeline&, const UpdateTimeline&) = default;
        std::size_t hash() const noexcept { return timeline.hash(); }
    };
    struct UpdateTimelineLink {
        RemoteTimelineLink timelineLink;
        static UpdateTimelineLink read(EntryReader& entry);
        void write(WireWriter& writer) const;
        friend bool operator==(const UpdateTimelineLink&, const UpdateTimelineLink&) = default;
        std::size_t hash() const noexcept { return timelineLink.hash(); }
    };

    struct Type {
        // The wire types in case order: how entries are read and written and what supportedTypes starts with.
        static constexpr std::array<std::string_view, 19> wireTypes{
            "account_left_timeline_activity",
            "add_account_activity",
            "add_device_activity",
            "add_item_to_space_activity",
            "create_attachment_activity",
            "create_timeline_link_activity",
            "delete_attachment_activity",
            "device_left_timeline_activity",
            "remove_account_activity",
            "remove_device_activity",
            "remove_item_from_space_activity",
            "tick_item_activity",
            "update_account_activity",
            "update_attachment_activity",
            "update_item_activity",
            "update_item_in_space_metadata_activity",
            "update_space_activity",
            "update_timeline_activity",
            "update_timeline_link_activity"};

        std::variant<AccountLeftTimeline, AddAccount, AddDevice, AddItemToSpace, CreateAttachment, CreateTimelineLink,
                     DeleteAttachment, DeviceLeftTimeline, RemoveAccount, RemoveDevice, RemoveItemFromSpace, TickItem,
                     UpdateAccount, UpdateAttachment, UpdateItem, UpdateItemInSpaceMetadata, UpdateSpace,
                     UpdateTimeline, UpdateTimelineLink>
            value;

        std::string_view wireType() const noexcept { return wireTypes[value.index()]; }
        // The wire type, but "update_item_in_space_metadata" without its "_activity".
        std::string_view description() const noexcept;
        friend bool operator==(const Type&, const Type&) = default;
        std::size_t hash() const noexcept { return caseHash(value); }
    };

    Identifier id;
    Type type;
    std::int64_t offset = 0;
    Identifier timelineID;
    Date insertedAt;
    std::optional<Date> deletedAt;
    bool isProcessed = false;

    // Check order: "id", "type", "offset", "timeline_id", "inserted_at" (RemoteCodingError
    // "TimelineActivity"); the type (unsupportedActivity); the case's payload; the "timeline_id" text last.
    static TimelineActivity fromWire(const JSON& json);
    // The keys fromWire reads; "deleted_at" only when set.
    JSON json() const;

    // The process-wide set of wire types that marks an entry as a timeline entry; starts as wireTypes.
    static std::shared_ptr<const ActivityTypes::Set> supportedTypes();
    static void setSupportedTypes(ActivityTypes::Set types);

    friend bool operator==(const TimelineActivity&, const TimelineActivity&) = default;
    std::size_t hash() const noexcept {
        return hashFields(id, type, offset, timelineID, insertedAt, deletedAt, isProcessed);
    }
};

using TimelineActivityType = TimelineActivity::Type;

}  // namespace quoril::Models
