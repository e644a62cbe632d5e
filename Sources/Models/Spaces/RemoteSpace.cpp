#include "Models/Spaces/RemoteSpace.hpp"

#include "Models/Coding/JSONCoders.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

#include <algorithm>

namespace quoril::Models {
namespace {

JSON publicKeysArray(const std::vector<RemotePublicKey>& keys) {
    JSON::Array elements;
    elements.reserve(keys.size());
    for (const RemotePublicKey& key : keys) elements.push_back(key.json());
    return JSON::array(std::move(elements));
}

}  // namespace

RemoteSpace RemoteSpace::fromWire(const JSON& json) {
    WireReader reader(json, "RemoteSpace");
    const std::string& idText = reader.text("id");
    std::int64_t generation = reader.int64("generation");
    const std::string& name = reader.text("name");
    const std::string& theme = reader.text("theme");
    std::optional<std::string> emailAddress = reader.optionalText("email_address");
    std::optional<Identifier> parentID = reader.optionalIdentifier("parent_id");
    std::optional<std::vector<RemotePublicKey>> publicKeys;
    const JSON::Array* keys = json.arrayValue("public_keys");
    if (keys && std::all_of(keys->begin(), keys->end(), [](const JSON& key) { return key.isObject(); })) {
        publicKeys.emplace();
        for (const JSON& key : *keys) publicKeys->push_back(RemotePublicKey::parse(key));
    }
    std::optional<JSON> metadata;
    if (const JSON* value = json.find("metadata"); value && value->isObject()) metadata = *value;
    std::optional<Data> encryptedMetadata = reader.optionalBytes("encrypted_metadata");
    std::optional<Date> deletedAt = reader.optionalDate("deleted_at");
    return RemoteSpace{Identifier::fromBase64URLEncoded(idText),
                       std::move(parentID),
                       generation,
                       name,
                       theme,
                       std::move(publicKeys),
                       std::move(emailAddress),
                       std::move(metadata),
                       std::move(encryptedMetadata),
                       deletedAt};
}

JSON RemoteSpace::json() const {
    WireWriter writer;
    writer.put("id", id).put("generation", generation).put("name", name).put("theme", theme);
    writer.putIfPresent("email_address", emailAddress).putIfPresent("parent_id", parentID);
    if (publicKeys) writer.put("public_keys", publicKeysArray(*publicKeys));
    if (metadata) writer.put("metadata", metadata->isObject() ? *metadata : JSON::dictionary());
    writer.putIfPresent("encrypted_metadata", encryptedMetadata).putIfPresent("deleted_at", deletedAt);
    return std::move(writer).json();
}

RemoteSpace RemoteSpace::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier id = reader.decode<Identifier>("id");
    std::optional<Identifier> parentID = reader.decodeIfPresent<Identifier>("parent_id");
    std::int64_t generation = reader.decode<std::int64_t>("generation");
    std::string name = reader.decode<std::string>("name");
    std::string theme = reader.decode<std::string>("theme");
    auto publicKeys = reader.decodeIfPresent<std::vector<RemotePublicKey>>("public_keys");
    std::optional<std::string> emailAddress = reader.decodeIfPresent<std::string>("email_address");
    std::optional<JSON> metadata = reader.decodeIfPresent<JSON>("metadata");
    std::optional<Data> encryptedMetadata = reader.decodeIfPresent<Data>("encrypted_metadata");
    std::optional<Date> deletedAt = reader.decodeIfPresent<Date>("deleted_at");
    return RemoteSpace{std::move(id),
                       std::move(parentID),
                       generation,
                       std::move(name),
                       std::move(theme),
                       std::move(publicKeys),
                       std::move(emailAddress),
                       std::move(metadata),
                       std::move(encryptedMetadata),
                       deletedAt};
}

JSON RemoteSpace::toJSON() const {
    WireWriter writer;
    writer.put("id", id).putIfPresent("parent_id", parentID);
    writer.put("generation", generation).put("name", name).put("theme", theme);
    if (publicKeys) writer.put("public_keys", publicKeysArray(*publicKeys));
    writer.putIfPresent("email_address", emailAddress).putIfPresent("metadata", metadata);
    writer.putIfPresent("encrypted_metadata", encryptedMetadata).putIfPresent("deleted_at", deletedAt);
    return std::move(writer).json();
}

std::size_t RemoteSpace::hash() const noexcept {
    return hashFields(id, parentID, generation, name, theme, publicKeys, emailAddress, metadata, encryptedMetadata,
                      deletedAt);
}

}  // namespace quoril::Models
