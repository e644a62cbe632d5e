#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/IncomingActivities/ActivityTypes.hpp"
#include "Models/Accounts/Device.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"
#include "Models/Spaces/RemoteItem.hpp"
#include "Models/Accounts/RemotePublicKey.hpp"
#include "Models/Spaces/RemoteSpace.hpp"
#include "Models/Spaces/Timeline.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::Models {

// A change queued for this device's own log on the server. The payload readers throw RemoteCodingError
// with the payload's name, Identifier::Error, or the coder's errors for the one coded payload.
struct OutgoingDeviceActivity {
    // A new item. "encrypted_name" is written (always the same text) and never read.
    struct CreateItem {
        Identifier id;
        std::optional<Data> encryptedMetadata;
        Date localInsertedAt;

        // "id" text, "local_inserted_at" precise date ("OutgoingCreateItemData"); "encrypted_metadata" that
        // does not decode is absent; then the "id" text as an identifier.
        static CreateItem fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const CreateItem&, const CreateItem&) = default;
        std::size_t hash() const noexcept { return hashFields(id, encryptedMetadata, localInsertedAt); }
    };

    // An item's new metadata.
    struct UpdateItem {
        Identifier id;
        std::int64_t generation = 0;
        std::optional<Data> encryptedMetadata;

        static UpdateItem of(const RemoteItem& item);
        // "id" text, "generation" number ("OutgoingUpdateItemData"); lenient "encrypted_metadata"; the "id" text.
        static UpdateItem fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
        std::size_t hash() const noexcept { return hashFields(id, generation, encryptedMetadata); }
    };

    // A new attachment: its server form, nothing added.
    struct CreateAttachment {
        RemoteAttachment attachment;

        const Identifier& id() const noexcept { return attachment.id; }
        static CreateAttachment fromWire(const JSON& json) { return {RemoteAttachment::fromWire(json)}; }
        JSON json() const { return attachment.json(); }
        friend bool operator==(const CreateAttachment&, const CreateAttachment&) = default;
        std::size_t hash() const noexcept { return attachment.hash(); }
    };

    // A changed attachment with two notification flags, each written only when set.
    struct UpdateAttachment {
        RemoteAttachment attachment;
        bool notifyOtherDevicesOnThisAccount = false;
        bool skipNotifications = false;

        const Identifier& id() const noexcept { return attachment.id; }
        const Identifier& itemID() const noexcept { return attachment.itemID; }
        std::int64_t generation() const noexcept { return attachment.generation; }
        // The attachment's reader on the whole object; a flag is set only by a JSON true.
        static UpdateAttachment fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const UpdateAttachment&, const UpdateAttachment&) = default;
        std::size_t hash() const noexcept {
            return hashFields(attachment, notifyOtherDevicesOnThisAccount, skipNotifications);
        }
    };

    // An attachment deleted at a known generation. Coded form {"id", "generation"}.
    struct DeleteAttachment {
        Identifier id;
        std::int64_t generation = 0;

        static DeleteAttachment fromJSON(const JSON& value);
        JSON toJSON() const;
        friend bool operator==(const DeleteAttachment&, const DeleteAttachment&) = default;
        std::size_t hash() const noexcept { return hashFields(id, generation); }
    };

    // A new space with its timeline and key pair.
    struct CreateTimeline {
        struct Timeline {
            Identifier id;
            friend bool operator==(const Timeline&, const Timeline&) = default;
            std::size_t hash() const noexcept { return hashFields(id); }
        };
        struct Space {
            Identifier id;
            std::string name;
            std::string theme;
            std::optional<Data> encryptedMetadata;
            friend bool operator==(const Space&, const Space&) = default;
            std::size_t hash() const noexcept { return hashFields(id, name, theme, encryptedMetadata); }
        };
        struct PublicKey {
            Identifier id;
            Data data;
            std::int64_t generation = 0;
            friend bool operator==(const PublicKey&, const PublicKey&) = default;
            std::size_t hash() const noexcept { return hashFields(id, data, generation); }
        };
        struct EncryptedPrivateKey {
            Identifier id;
            Identifier publicKeyID;
            Data encryptedData;
            friend bool operator==(const EncryptedPrivateKey&, const EncryptedPrivateKey&) = default;
            std::size_t hash() const noexcept { return hashFields(id, publicKeyID, encryptedData); }
        };

        Timeline timeline;
        Space space;
        PublicKey publicKey;
        EncryptedPrivateKey encryptedPrivateKey;

        // From server forms; the space keeps its identifier, name, theme and sealed metadata.
        static CreateTimeline of(const RemoteTimeline& timeline, const RemoteSpace& space, const RemotePublicKey& publicKey,
                                 const RemoteEncryptedPrivateKey& encryptedPrivateKey);
        // The four objects and their members ("OutgoingCreateTimelineData"), then the identifier texts.
        static CreateTimeline fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const CreateTimeline&, const CreateTimeline&) = default;
        std::size_t hash() const noexcept { return hashFields(timeline, space, publicKey, encryptedPrivateKey); }
    };

    // A new account with its first space, and how the user proved who they are.
    class CreateAccount {
    public:
        struct Apple {
            Data tokenIdentifier;  // the identity token: UTF-8 text
            friend bool operator==(const Apple&, const Apple&) = default;
            std::size_t hash() const noexcept { return hashOf(tokenIdentifier); }
        };
        struct Email {
            Identifier id;
            std::string code;
            friend bool operator==(const Email&, const Email&) = default;
            std::size_t hash() const noexcept { return hashFields(id, code); }
        };
        using Method = std::variant<Apple, Email>;

        // An Apple token that is not UTF-8 text could not be sent or read back: it is refused with
        // RemoteCodingError "OutgoingCreateAccountData".
        CreateAccount(Method method, RemoteCurrentAccount account, CreateTimeline createTimeline);

        const Method& method() const noexcept { return method_; }
        const RemoteCurrentAccount& account() const noexcept { return account_; }
        const CreateTimeline& createTimeline() const noexcept { return createTimeline_; }
        const Identifier& id() const noexcept { return account_.id; }

        // "account_timeline" object and "type" text, the method's members ("OutgoingCreateAccountData"), then
        // the account's own reader on the whole object and the first space's reader.
        static CreateAccount fromWire(const JSON& json);
        // The account's server form with "account_timeline", "type" and the method's members beside it.
        JSON json() const;
        friend bool operator==(const CreateAccount&, const CreateAccount&) = default;
        std::size_t hash() const noexcept { return hashFields(caseHash(method_), account_, createTimeline_); }

    private:
        Method method_;
        RemoteCurrentAccount account_;
        CreateTimeline createTimeline_;
    };

    // This device's new settings; each member only when set.
    struct UpdateDevice {
        std::optional<std::string> name;
        std::optional<std::string> color;
        std::optional<std::string> iconName;

        static UpdateDevice of(const Device& device);
        // Takes each member that is text; never fails.
        static UpdateDevice fromWire(const JSON& json);
        JSON json() const;
        friend bool operator==(const UpdateDevice&, const UpdateDevice&) = default;
        std::size_t hash() const noexcept { return hashFields(name, color, iconName); }
    };

    struct Type {
        // The events in case order.
        static constexpr std::array<std::string_view, 8> allEvents{
            "create_account", "create_attachment", "create_item",        "create_timeline",
            "delete_attachment", "update_device", "update_attachment", "update_item"};

        std::variant<CreateAccount, CreateAttachment, CreateItem, CreateTimeline, DeleteAttachment, UpdateDevice,
                     UpdateAttachment, UpdateItem>
            value;

        std::string_view event() const noexcept { return allEvents[value.index()]; }
        friend bool operator==(const Type&, const Type&) = default;
        std::size_t hash() const noexcept { return caseHash(value); }
    };

    Identifier id;
    Identifier deviceID;
    Type type;
    std::int64_t attemptCount = 0;
    bool isFailed = false;
    Date createdAt;

    OutgoingDeviceActivity(Identifier id, Identifier deviceID, Type type, std::int64_t attemptCount, bool isFailed,
                           Date createdAt);
    // A new activity: a fresh 16-byte identifier, no attempts, not failed, created now.
    OutgoingDeviceActivity(Identifier deviceID, Type type);
    // Rebuilds a stored activity; an event this kind does not handle throws
    // OutgoingActivityError(unsupportedOutgoingActivity), a payload that does not read its reader's error.
    OutgoingDeviceActivity(Identifier id, Identifier deviceID, std::string_view event, const JSON& json,
                           std::int64_t attemptCount, bool isFailed, Date createdAt);

    std::string_view event() const noexcept { return type.event(); }
    // The payload's object alone.
    JSON json() const;
    std::string description() const;

    friend bool operator==(const OutgoingDeviceActivity&, const OutgoingDeviceActivity&) = default;
    std::size_t hash() const noexcept { return hashFields(id, deviceID, type, attemptCount, isFailed, createdAt); }
};

using OutgoingDeviceActivityType = OutgoingDeviceActivity::Type;

}  // namespace quoril::Models
