#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Accounts/Notification.hpp"
#include "Models/Accounts/RemotePublicKey.hpp"
#include "Models/Spaces/Timeline.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parts that the readers of the account, device and timeline logs share.
namespace quoril::Models::ActivityCases {

// The common members of a device or timeline entry, read in the order "id", "type", "offset", the log
// key, "inserted_at" (each failing with the reader's structural error), then the lenient "deleted_at" and
// "is_processed".
struct EntryCommon {
    const std::string& idText;
    const std::string& type;
    std::int64_t offset;
    const std::string& logIDText;
    Date insertedAt;
    std::optional<Date> deletedAt;
    bool isProcessed;

    static EntryCommon read(const WireReader& reader, std::string_view logKey);
};

// Starts a device or timeline entry's object: the common members and "type".
WireWriter writeEntryCommon(const Identifier& id, std::int64_t offset, std::string_view logKey, const Identifier& logID,
                            Date insertedAt, const std::optional<Date>& deletedAt, bool isProcessed,
                            std::string_view wireType);

// One log entry read member by member: `payload` fails with the entry's wire type, and the entry's own
// identifier is checked only once every payload member has been found.
struct EntryReader {
    const WireReader& payload;
    const std::string& idText;
    Date insertedAt;
    std::optional<Identifier> id;

    void membersFound() { id = Identifier::fromBase64URLEncoded(idText); }
};

// Each case reads and writes its payload in two forms: the coded form of account entries (read through the
// coder, records in their coded forms) and the member-by-member server form of device and timeline entries.

struct CreateNotification {
    RemoteNotification notification;

    static CreateNotification read(const JSONReader& reader);
    static CreateNotification read(EntryReader& entry);
    void encode(WireWriter& writer) const;
    void write(WireWriter& writer) const;
    friend bool operator==(const CreateNotification&, const CreateNotification&) = default;
    std::size_t hash() const noexcept { return notification.hash(); }
};

struct CreateTimeline {
    RemoteTimeline timeline;
    std::vector<RemoteEncryptedPrivateKey> encryptedPrivateKeys;

    static CreateTimeline read(const JSONReader& reader);
    static CreateTimeline read(EntryReader& entry);
    void encode(WireWriter& writer) const;
    void write(WireWriter& writer) const;
    friend bool operator==(const CreateTimeline&, const CreateTimeline&) = default;
    std::size_t hash() const noexcept { return hashFields(timeline, encryptedPrivateKeys); }
};

// A case whose payload is one identifier under a fixed key.
template <typename Traits>
struct IdentifierCase {
    Identifier id;

    static IdentifierCase read(const JSONReader& reader) { return {reader.decode<Identifier>(Traits::key)}; }
    static IdentifierCase read(EntryReader& entry) {
        const std::string& text = entry.payload.text(Traits::key);
        entry.membersFound();
        return {Identifier::fromBase64URLEncoded(text)};
    }
    void encode(WireWriter& writer) const { writer.put(Traits::key, id); }
    void write(WireWriter& writer) const { writer.put(Traits::key, id); }
    friend bool operator==(const IdentifierCase&, const IdentifierCase&) = default;
    std::size_t hash() const noexcept { return hashFields(id); }
};

struct DeleteTimelineTraits {
    static constexpr const char* key = "timeline_id";
};
struct RemovedFromTimelineTraits {
    static constexpr const char* key = "timeline_id";
};
using DeleteTimeline = IdentifierCase<DeleteTimelineTraits>;
using RemovedFromTimeline = IdentifierCase<RemovedFromTimelineTraits>;

// The objects of an array of encrypted private keys, each by its server-form reader, in order.
std::vector<RemoteEncryptedPrivateKey> readEncryptedPrivateKeys(const JSON::Array& objects);
JSON writeEncryptedPrivateKeys(const std::vector<RemoteEncryptedPrivateKey>& keys);

}  // namespace quoril::Models::ActivityCases
