#include "Models/Spaces/RemoteItem.hpp"

#include "Models/Coding/JSONReader.hpp"
#include "Models/Spaces/RemoteItemWire.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

namespace RemoteItemWire {

Reader::Reader(const JSON& json, std::string_view type)
    : reader_(json, type),
      idText_(reader_.text("id")),
      createdByDeviceIDText_(reader_.text("created_by_device_id")),
      generation_(reader_.int64("generation")),
      insertedAt_(reader_.date("inserted_at")) {}

RemoteItem Reader::finish() const {
    std::optional<Date> deletedAt = reader_.optionalDate("deleted_at");
    std::optional<Data> encryptedMetadata = reader_.optionalBytes("encrypted_metadata");
    std::optional<Identifier> createdByAccountID = reader_.optionalIdentifier("created_by_account_id");
    Identifier id = Identifier::fromBase64URLEncoded(idText_);
    Identifier createdByDeviceID = Identifier::fromBase64URLEncoded(createdByDeviceIDText_);
    return RemoteItem{std::move(id),
                      std::move(createdByDeviceID),
                      std::move(createdByAccountID),
                      std::move(encryptedMetadata),
                      generation_,
                      insertedAt_,
                      deletedAt};
}

WireWriter fields(const RemoteItem& item) {
    WireWriter writer;
    writer.put("id", item.id).put("created_by_device_id", item.createdByDeviceID);
    writer.put("generation", item.generation).put("inserted_at", item.insertedAt);
    writer.putIfPresent("encrypted_metadata", item.encryptedMetadata).putIfPresent("deleted_at", item.deletedAt);
    writer.putIfPresent("created_by_account_id", item.createdByAccountID);
    return writer;
}

}  // namespace RemoteItemWire

RemoteItem RemoteItem::fromWire(const JSON& json) {
    return RemoteItemWire::Reader(json, "RemoteItem").finish();
}

JSON RemoteItem::json() const {
    WireWriter writer = RemoteItemWire::fields(*this);
    // The server still requires a name; an item carries its own in the sealed metadata.
    writer.put("encrypted_name", JSON("SXRlbQ"));
    return std::move(writer).json();
}

RemoteItem RemoteItem::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier id = reader.decode<Identifier>("id");
    Identifier createdByDeviceID = reader.decode<Identifier>("created_by_device_id");
    std::optional<Identifier> createdByAccountID = reader.decodeIfPresent<Identifier>("created_by_account_id");
    std::optional<Data> encryptedMetadata = reader.decodeIfPresent<Data>("encrypted_metadata");
    std::int64_t generation = reader.decode<std::int64_t>("generation");
    Date insertedAt = reader.decode<Date>("inserted_at");
    std::optional<Date> deletedAt = reader.decodeIfPresent<Date>("deleted_at");
    return RemoteItem{std::move(id),
                      std::move(createdByDeviceID),
                      std::move(createdByAccountID),
                      std::move(encryptedMetadata),
                      generation,
                      insertedAt,
                      deletedAt};
}

JSON RemoteItem::toJSON() const {
    WireWriter writer;
    writer.put("id", id).put("created_by_device_id", createdByDeviceID);
    writer.putIfPresent("created_by_account_id", createdByAccountID)
        .putIfPresent("encrypted_metadata", encryptedMetadata);
    writer.put("generation", generation).put("inserted_at", insertedAt).putIfPresent("deleted_at", deletedAt);
    return std::move(writer).json();
}

std::size_t RemoteItem::hash() const noexcept {
    return hashFields(id, createdByDeviceID, createdByAccountID, encryptedMetadata, generation, insertedAt, deletedAt);
}

}  // namespace quoril::Models
