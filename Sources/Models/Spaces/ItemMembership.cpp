#include "Models/Spaces/ItemMembership.hpp"

#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/Coding/JSONCoders.hpp"
#include "Models/Coding/JSONObject.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {
namespace {

using Metadata = ItemMembership::Metadata;

JSON dayTexts(const std::vector<DayDate>& days) {
    JSON::Array texts;
    texts.reserve(days.size());
    for (const DayDate& day : days) texts.emplace_back(day.stringValue());
    return JSON::array(std::move(texts));
}

JSON reactionObjects(const std::vector<ItemReaction>& reactions) {
    JSON::Array objects;
    objects.reserve(reactions.size());
    for (const ItemReaction& reaction : reactions) objects.push_back(reaction.json());
    return JSON::array(std::move(objects));
}

}  // namespace

Metadata::CodingError::CodingError(Case errorCase)
    : Error("ItemMembership.Metadata.CodingError", static_cast<std::int64_t>(errorCase),
            errorCase == Case::missingVersion ? "missingVersion" : "invalidJSON"),
      errorCase_(errorCase) {}

Metadata::Metadata(const JSON& value) : json_(value) {
    auto version = json_.intValue("version");
    if (!version) throw CodingError(CodingError::Case::missingVersion);
    version_ = *version;

    auto texts = stringArray(json_.find("dates"));
    if (!texts) {
        texts = stringArray(json_.find("days"));
        if (texts) {
            json_.removeValue("days");
            JSON::Array moved(texts->begin(), texts->end());
            json_.set("dates", JSON::array(std::move(moved)));
        }
    }

    if (const JSON::Array* reactions = json_.arrayValue("encrypted_reactions")) {
        reactions_.reserve(reactions->size());
        for (const JSON& reaction : *reactions) reactions_.push_back(ItemReaction::read(reaction));
    } else {
        json_.set("encrypted_reactions", JSON::array());
    }

    if (texts) {
        days_.reserve(texts->size());
        for (const std::string& text : *texts) days_.push_back(DayDate::fromString(text));
    }
}

Metadata Metadata::make(std::int64_t version, const std::vector<DayDate>& days,
                        const std::vector<ItemReaction>& encryptedReactions, const JSON& unstable) {
    return Metadata(JSON::dictionary({{"version", version},
                                      {"dates", dayTexts(days)},
                                      {"encrypted_reactions", reactionObjects(encryptedReactions)},
                                      {"unstable", unstable.isObject() ? unstable : JSON::dictionary()}}));
}

Metadata Metadata::empty() {
    return make(1, {}, {}, JSON::dictionary());
}

Metadata Metadata::forDays(const std::vector<DayDate>& days) {
    JSON object = JSON::dictionary({{"version", 1}});
    if (!days.empty()) object.set("dates", dayTexts(days));
    return Metadata(object);
}

void Metadata::setVersion(std::int64_t version) {
    json_.set("version", version);
    version_ = version;
}

void Metadata::setDays(std::vector<DayDate> days) {
    json_.set("dates", dayTexts(days));
    days_ = std::move(days);
}

void Metadata::setEncryptedReactions(std::vector<ItemReaction> reactions) {
    json_.set("encrypted_reactions", reactionObjects(reactions));
    reactions_ = std::move(reactions);
}

JSON Metadata::unstable() const {
    const JSON* unstable = json_.find("unstable");
    return unstable ? *unstable : JSON::dictionary();
}

void Metadata::setUnstable(JSON unstable) {
    json_.set("unstable", std::move(unstable));
}

Metadata Metadata::fromJSON(const JSON& value) {
    return decodeJSONObject<Metadata>(value);
}

JSON ItemMembership::CompareBase::toJSON() const {
    return JSON::dictionary({{"metadata", metadata.json()}});
}

ItemMembership::CompareBase ItemMembership::CompareBase::fromJSON(const JSON& value) {
    JSONReader reader(value);
    try {
        return CompareBase{reader.decode<Metadata>("metadata")};
    } catch (const std::exception&) {
        // An older form stored the metadata as JSON text; its errors replace the first attempt's.
    }
    std::string text = reader.decode<std::string>("metadata");
    return CompareBase{Metadata::fromJSON(parseJSONText(text))};
}

JSON RemoteItemMembership::toJSON() const {
    WireWriter writer;
    writer.put("space_id", spaceID).put("item_id", itemID).put("generation", generation);
    writer.putIfPresent("metadata", metadata).put("inserted_at", insertedAt);
    return std::move(writer).json();
}

RemoteItemMembership RemoteItemMembership::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier spaceID = reader.decode<Identifier>("space_id");
    Identifier itemID = reader.decode<Identifier>("item_id");
    std::int64_t generation = reader.decode<std::int64_t>("generation");
    std::optional<JSON> metadata = reader.decodeIfPresent<JSON>("metadata");
    Date insertedAt = reader.decode<Date>("inserted_at");
    return RemoteItemMembership{std::move(spaceID), std::move(itemID), generation, std::move(metadata), insertedAt};
}

}  // namespace quoril::Models
