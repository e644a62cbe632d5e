#include "Models/IncomingActivities/ActivityCases.hpp"

namespace quoril::Models::ActivityCases {

EntryCommon EntryCommon::read(const WireReader& reader, std::string_view logKey) {
    const std::string& idText = reader.text("id");
    const std::string& type = reader.text("type");
    std::int64_t offset = reader.int64("offset");
    const std::string& logIDText = reader.text(logKey);
    Date insertedAt = reader.date("inserted_at");
    std::optional<Date> deletedAt = reader.optionalDate("deleted_at");
    bool isProcessed = reader.json().boolValue("is_processed").value_or(false);
    return EntryCommon{idText, type, offset, logIDText, insertedAt, deletedAt, isProcessed};
}

WireWriter writeEntryCommon(const Identifier& id, std::int64_t offset, std::string_view logKey, const Identifier& logID,
                            Date insertedAt, const std::optional<Date>& deletedAt, bool isProcessed,
                            std::string_view wireType) {
    WireWriter writer;
    writer.put("id", id).put("offset", offset).put(logKey, logID).put("inserted_at", insertedAt);
    writer.put("is_processed", isProcessed).putIfPresent("deleted_at", deletedAt).put("type", wireType);
    return writer;
}

std::vector<RemoteEncryptedPrivateKey> readEncryptedPrivateKeys(const JSON::Array& objects) {
    std::vector<RemoteEncryptedPrivateKey> keys;
    keys.reserve(objects.size());
    for (const JSON& object : objects) keys.push_back(RemoteEncryptedPrivateKey::parse(object));
    return keys;
}

JSON writeEncryptedPrivateKeys(const std::vector<RemoteEncryptedPrivateKey>& keys) {
    JSON::Array objects;
    objects.reserve(keys.size());
    for (const RemoteEncryptedPrivateKey& key : keys) objects.push_back(key.json());
    return JSON::array(std::move(objects));
}

CreateNotification CreateNotification::read(const JSONReader& reader) {
    return {reader.decode<RemoteNotification>("notification")};
}

CreateNotification CreateNotification::read(EntryReader& entry) {
    const JSON& object = entry.payload.object("notification");
    entry.membersFound();
    return {RemoteNotification(object)};
}

void CreateNotification::encode(WireWriter& writer) const {
    writer.put("notification", notification.toJSON());
}

void CreateNotification::write(WireWriter& writer) const {
    writer.put("notification", notification.json());
}

CreateTimeline CreateTimeline::read(const JSONReader& reader) {
    RemoteTimeline timeline = reader.decode<RemoteTimeline>("timeline");
    return {std::move(timeline), reader.decode<std::vector<RemoteEncryptedPrivateKey>>("encrypted_private_keys")};
}

CreateTimeline CreateTimeline::read(EntryReader& entry) {
    const JSON& timeline = entry.payload.object("timeline");
    const JSON::Array& keys = entry.payload.objects("encrypted_private_keys");
    entry.membersFound();
    RemoteTimeline remoteTimeline = RemoteTimeline::fromWire(timeline);
    return {std::move(remoteTimeline), readEncryptedPrivateKeys(keys)};
}

void CreateTimeline::encode(WireWriter& writer) const {
    JSON::Array keys;
    keys.reserve(encryptedPrivateKeys.size());
    for (const RemoteEncryptedPrivateKey& key : encryptedPrivateKeys) keys.push_back(key.toJSON());
    writer.put("timeline", timeline.toJSON()).put("encrypted_private_keys", JSON::array(std::move(keys)));
}

void CreateTimeline::write(WireWriter& writer) const {
    writer.put("timeline", timeline.json()).put("encrypted_private_keys", writeEncryptedPrivateKeys(encryptedPrivateKeys));
}

}  // namespace quoril::Models::ActivityCases
