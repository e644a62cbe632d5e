#include "Models/Spaces/RemoteTimelineLink.hpp"

#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

#include <algorithm>

namespace quoril::Models {
namespace {

bool isArrayOfObjects(const JSON::Array* elements) {
    return elements &&
           std::all_of(elements->begin(), elements->end(), [](const JSON& element) { return element.isObject(); });
}

}  // namespace

RemoteTimelineLink::Challenge RemoteTimelineLink::Challenge::fromWire(const JSON& json) {
    WireReader reader(json, "Challenge");
    const std::string& idText = reader.text("id");
    Data encryptedData = reader.bytes("encrypted_data");
    return Challenge{Identifier::fromBase64URLEncoded(idText), std::move(encryptedData)};
}

JSON RemoteTimelineLink::Challenge::json() const {
    return std::move(WireWriter().put("id", id).put("encrypted_data", encryptedData)).json();
}

const Identifier& RemoteTimelineLink::timelineID() const noexcept {
    if (const auto* partial = std::get_if<Partial>(&type)) return partial->timelineID;
    return std::get<Full>(type).timeline.id;
}

std::optional<std::vector<RemoteEncryptedPrivateKey>> RemoteTimelineLink::encryptedPrivateKeys() const {
    if (const auto* full = std::get_if<Full>(&type)) return full->encryptedSpacePrivateKeys;
    return std::nullopt;
}

RemoteTimelineLink RemoteTimelineLink::fromWire(const JSON& json) {
    WireReader reader(json, "TimelineLink");
    const std::string& idText = reader.text("id");
    std::int64_t generation = reader.int64("generation");
    const JSON& keyPairObject = reader.object("keypair");

    std::optional<Type> type;
    const JSON* challenge = json.find("challenge");
    const JSON* timeline = json.find("timeline");
    const JSON::Array* privateKeys = json.arrayValue("encrypted_space_private_keys");
    if (challenge && challenge->isObject() && timeline && timeline->isObject() && isArrayOfObjects(privateKeys)) {
        Full full{Challenge::fromWire(*challenge), RemoteTimeline::fromWire(*timeline), {}};
        full.encryptedSpacePrivateKeys.reserve(privateKeys->size());
        for (const JSON& key : *privateKeys)
            full.encryptedSpacePrivateKeys.push_back(RemoteEncryptedPrivateKey::parse(key));
        type = std::move(full);
    } else if (auto timelineID = reader.optionalIdentifier("timeline_id")) {
        type = Partial{std::move(*timelineID)};
    } else {
        reader.fail();
    }

    std::optional<JSON> metadata;
    if (const JSON* value = json.find("metadata"); value && value->isObject()) metadata = *value;
    std::optional<Data> encryptedMetadata = reader.optionalBytes("encrypted_metadata");
    std::optional<Date> expiresAt = reader.optionalDate("expires_at");
    std::optional<Date> deletedAt = reader.optionalDate("deleted_at");
    Identifier id = Identifier::fromBase64URLEncoded(idText);
    RemoteKeyPair keyPair = RemoteKeyPair::fromWire(keyPairObject);
    return RemoteTimelineLink{std::move(id),       generation,
                              std::move(keyPair),  std::move(*type),
                              std::move(metadata), std::move(encryptedMetadata),
                              expiresAt,           deletedAt};
}

JSON RemoteTimelineLink::json() const {
    WireWriter writer;
    writer.put("id", id).put("generation", generation).put("keypair", keyPair.json());
    if (metadata && metadata->isObject()) writer.put("metadata", *metadata);
    writer.putIfPresent("encrypted_metadata", encryptedMetadata);
    writer.putOrNull("expires_at", expiresAt).putIfPresent("deleted_at", deletedAt);
    if (const auto* partial = std::get_if<Partial>(&type)) {
        writer.put("timeline_id", partial->timelineID);
    } else {
        const Full& full = std::get<Full>(type);
        JSON::Array keys;
        keys.reserve(full.encryptedSpacePrivateKeys.size());
        for (const RemoteEncryptedPrivateKey& key : full.encryptedSpacePrivateKeys) keys.push_back(key.json());
        writer.put("challenge", full.challenge.json()).put("timeline", full.timeline.json());
        writer.put("encrypted_space_private_keys", JSON::array(std::move(keys)));
    }
    return std::move(writer).json();
}

std::size_t RemoteTimelineLink::hash() const noexcept {
    std::size_t typeHash = type.index();
    if (const auto* partial = std::get_if<Partial>(&type)) {
        hashCombine(typeHash, hashOf(partial->timelineID));
    } else {
        const Full& full = std::get<Full>(type);
        hashCombine(typeHash, hashFields(full.challenge, full.timeline, full.encryptedSpacePrivateKeys));
    }
    return hashFields(id, generation, keyPair, typeHash, metadata, encryptedMetadata, expiresAt, deletedAt);
}

}  // namespace quoril::Models
