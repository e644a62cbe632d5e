#include "Models/Accounts/AccountMetadata.hpp"

#include "Base64URL/Base64URL.hpp"

namespace quoril::Models {

std::optional<std::vector<std::string>> stringArray(const JSON* value) {
    const JSON::Array* elements = value ? value->arrayValue() : nullptr;
    if (!elements) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(elements->size());
    for (const JSON& element : *elements) {
        const std::string* text = element.stringValue();
        if (!text) return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

AccountMetadata AccountMetadata::empty() {
    return AccountMetadata(emptyObject());
}

AccountMetadata AccountMetadata::randomEmojiAndColor() {
    return AccountMetadata(JSON::dictionary(
        {{"version", 1}, {"emoji", AccountEmoji::random()}, {"color", AccountColor::random().stringValue()}}));
}

std::vector<std::string> AccountMetadata::features() const {
    return stringArray(json_.find("features")).value_or(std::vector<std::string>{});
}

std::vector<Identifier> AccountMetadata::pinnedSpaceIDs() const {
    std::vector<Identifier> identifiers;
    for (const std::string& text : stringArray(json_.find("pinned_space_ids")).value_or(std::vector<std::string>{}))
        if (base64URLDecoded(text)) identifiers.push_back(Identifier::fromBase64URLEncoded(text));
    return identifiers;
}

void AccountMetadata::setPinnedSpaceIDs(const std::vector<Identifier>& identifiers) {
    JSON::Array texts;
    texts.reserve(identifiers.size());
    for (const Identifier& identifier : identifiers) texts.emplace_back(identifier.base64URLEncodedString());
    json_.set("pinned_space_ids", JSON::array(std::move(texts)));
}

std::optional<AccountColor> AccountMetadata::color() const {
    const std::string* text = json_.stringValue("color");
    if (!text) return std::nullopt;
    return AccountColor::fromStringValue(*text);
}

void AccountMetadata::setColor(std::optional<AccountColor> color) {
    if (!color) {
        json_.removeValue("color");
        return;
    }
    json_.set("color", color->stringValue());
}

std::optional<std::string> AccountMetadata::emoji() const {
    const std::string* text = json_.stringValue("emoji");
    if (!text) return std::nullopt;
    return *text;
}

void AccountMetadata::setEmoji(std::optional<std::string> emoji) {
    if (!emoji) {
        json_.removeValue("emoji");
        return;
    }
    json_.set("emoji", std::move(*emoji));
}

}  // namespace quoril::Models
