#include "Models/Spaces/ItemReaction.hpp"

#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/SharedPreciseDateFormatter.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {
namespace {

[[noreturn]] void missing(const char* key, const char* description) {
    throw DecodingError(DecodingError::Case::valueNotFound, {key}, description);
}

}  // namespace

ItemReaction ItemReaction::fromTexts(std::string emoji, const std::vector<std::string>& deviceOrAccountIDs,
                                     Date firstReactedAt) {
    std::set<Identifier> identifiers;
    for (const std::string& text : deviceOrAccountIDs) identifiers.insert(Identifier::fromBase64URLEncoded(text));
    return ItemReaction{std::move(emoji), std::move(identifiers), firstReactedAt};
}

bool ItemReaction::contains(const std::optional<CurrentUser>& user) const {
    if (!user) return false;
    if (user->account() && contains(*user->account())) return true;
    return contains(user->device());
}

bool ItemReaction::insert(const CurrentUser& user) {
    return deviceOrAccountIDs.insert(user.id()).second;
}

bool ItemReaction::remove(const CurrentUser& user) {
    if (user.account() && deviceOrAccountIDs.erase(user.account()->id) > 0) return true;
    return deviceOrAccountIDs.erase(user.device().id) > 0;
}

JSON ItemReaction::json() const {
    JSON::Array identifiers;
    identifiers.reserve(deviceOrAccountIDs.size());
    // The set is ordered by text, so equal reactions write equal arrays.
    for (const Identifier& identifier : deviceOrAccountIDs)
        identifiers.emplace_back(identifier.base64URLEncodedString());
    WireWriter writer;
    writer.put("emoji", emoji).put("device_or_account_ids", JSON::array(std::move(identifiers)));
    writer.put("first_reacted_at", firstReactedAt);
    return std::move(writer).json();
}

ItemReaction ItemReaction::read(const JSON& json) {
    const std::string* emoji = json.stringValue("emoji");
    if (!emoji) missing("emoji", "Missing emoji");
    auto texts = stringArray(json.find("device_or_account_ids"));
    if (!texts) missing("device_or_account_ids", "Missing device or account IDs");
    const std::string* time = json.stringValue("first_reacted_at");
    std::optional<Date> firstReactedAt = time ? sharedPreciseDateFormatter().date(*time) : std::nullopt;
    if (!firstReactedAt) missing("first_reacted_at", "Missing first reacted at");
    return fromTexts(*emoji, *texts, *firstReactedAt);
}

ItemReaction ItemReaction::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string emoji = reader.decode<std::string>("emoji");
    auto identifiers = reader.decode<std::vector<Identifier>>("device_or_account_ids");
    Date firstReactedAt = reader.decode<Date>("first_reacted_at");
    return ItemReaction{std::move(emoji), std::set<Identifier>(identifiers.begin(), identifiers.end()), firstReactedAt};
}

std::size_t ItemReaction::hash() const noexcept {
    std::size_t identifiers = deviceOrAccountIDs.size();
    for (const Identifier& identifier : deviceOrAccountIDs) hashCombine(identifiers, hashOf(identifier));
    return hashFields(emoji, identifiers, firstReactedAt);
}

}  // namespace quoril::Models
