#include "Models/Attachments/RemoteAttachment.hpp"

#include "Models/Coding/ModelErrors.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"
#include "Platform/Log/Logger.hpp"

#include <algorithm>

namespace quoril::Models {
namespace {

const Logger& logger() {
    static const Logger logger("app.velmora.models", "attachments");
    return logger;
}

Identifier checkedIdentifier(const std::string& text) {
    return Identifier::fromBase64URLEncoded(text);
}

// Only elements of type "attachment" are links; other kinds are skipped, and a list holding anything but
// objects is not read at all.
std::vector<AttachmentLink> readLinks(const JSON& object) {
    std::vector<AttachmentLink> links;
    const JSON::Array* elements = object.arrayValue("links");
    if (!elements) return links;
    if (!std::all_of(elements->begin(), elements->end(), [](const JSON& element) { return element.isObject(); })) {
        logger().error("attachment links dropped: an element is not an object", {logPublic("count", elements->size())});
        return links;
    }
    std::size_t skipped = 0;
    for (const JSON& element : *elements) {
        const std::string* type = element.stringValue("type");
        if (element.dictionaryValue()->empty() || !type || *type != "attachment") {
            ++skipped;
            continue;
        }
        const std::string* attachmentID = element.stringValue("attachment_id");
        const std::string* itemID = element.stringValue("item_id");
        if (!attachmentID || !itemID) throw OutgoingActivityError::invalidJSONObjectForType("AttachmentLink");
        Identifier attachment = checkedIdentifier(*attachmentID);
        links.push_back(AttachmentLink{checkedIdentifier(*itemID), std::move(attachment)});
    }
    if (skipped > 0) logger().info("attachment links skipped: not of type attachment", {logPublic("count", skipped)});
    return links;
}

}  // namespace

RemoteAttachment RemoteAttachment::fromWire(const JSON& json) {
    WireReader reader(json, "RemoteAttachment", WireReader::outgoingActivityFailure);
    const std::string& id = reader.text("id");
    const std::string& itemID = reader.text("item_id");
    const std::string& createdByDeviceID = reader.text("created_by_device_id");
    std::int64_t generation = reader.int64("generation");
    Data encryptedKey = reader.bytes("encrypted_key");
    const JSON& metadata = reader.object("metadata");
    Data encryptedMetadata = reader.bytes("encrypted_metadata");
    Date insertedAt = reader.date("inserted_at");
    Date updatedAt = reader.date("updated_at");
    std::optional<Identifier> parentID = reader.optionalIdentifier("parent_id");
    std::optional<Identifier> createdByAccountID = reader.optionalIdentifier("created_by_account_id");
    std::optional<RemoteAttachmentFile> file;
    if (const JSON* fileObject = json.find("file"); fileObject && fileObject->isObject())
        file = RemoteAttachmentFile::fromWire(*fileObject);
    std::vector<AttachmentLink> links = readLinks(json);
    std::optional<Date> deletedAt = reader.optionalDate("deleted_at");
    Identifier checkedID = checkedIdentifier(id);
    Identifier checkedItemID = checkedIdentifier(itemID);
    return RemoteAttachment{std::move(checkedID),
                            std::move(checkedItemID),
                            checkedIdentifier(createdByDeviceID),
                            std::move(createdByAccountID),
                            std::move(parentID),
                            generation,
                            std::move(encryptedKey),
                            metadata,
                            std::move(encryptedMetadata),
                            std::move(file),
                            insertedAt,
                            updatedAt,
                            deletedAt,
                            std::move(links)};
}

JSON RemoteAttachment::json() const {
    WireWriter writer;
    writer.put("id", id).put("item_id", itemID).put("created_by_device_id", createdByDeviceID);
    writer.put("generation", generation).put("encrypted_key", encryptedKey);
    writer.put("metadata", metadata.isObject() ? metadata : JSON::dictionary());
    writer.put("encrypted_metadata", encryptedMetadata).put("inserted_at", insertedAt).put("updated_at", updatedAt);
    JSON::Array linkObjects;
    linkObjects.reserve(links.size());
    for (const AttachmentLink& link : links) linkObjects.push_back(link.toJSON());
    writer.put("links", JSON::array(std::move(linkObjects)));
    writer.putIfPresent("parent_id", parentID).putIfPresent("created_by_account_id", createdByAccountID);
    if (file) writer.put("file", file->json());
    writer.putIfPresent("deleted_at", deletedAt);
    return std::move(writer).json();
}

std::size_t RemoteAttachment::hash() const noexcept {
    return hashFields(id, itemID, createdByDeviceID, createdByAccountID, parentID, generation, encryptedKey, metadata,
                      encryptedMetadata, file, insertedAt, updatedAt, deletedAt, links);
}

std::optional<RemoteDimensions> RemoteDimensions::of(const std::optional<Dimensions>& dimensions) {
    if (!dimensions) return std::nullopt;
    return RemoteDimensions{dimensions->width, dimensions->height};
}

RemoteDimensions RemoteDimensions::fromWire(const JSON& json) {
    WireReader reader(json, "RemoteDimensions", WireReader::outgoingActivityFailure);
    std::int64_t width = reader.int64("width");
    std::int64_t height = reader.int64("height");
    return RemoteDimensions{width, height};
}

JSON RemoteDimensions::json() const {
    return JSON::dictionary({{"width", width}, {"height", height}});
}

}  // namespace quoril::Models
