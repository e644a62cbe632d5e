#include "ApplicationStore/Sync/MembershipMerge.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Encryption/PublicBox.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cassert>
#include <map>

namespace quoril::ApplicationStore::Merge {

using Models::DayDate;
using Models::ItemMembership;
using Models::ItemReaction;
using Metadata = Models::ItemMembership::Metadata;

namespace {

constexpr std::string_view sealedPrefix = "encrypted_";

// The composed form of a text, so that canonically equivalent emojis meet under one key.
std::string canonical(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    auto normalized = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return text;
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

std::string emojiKey(const std::string& emoji) {
    return utf8HexKey(canonical(emoji));
}

bool isUTF8(const Data& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::int32_t>(bytes.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(status);
}

// The set rule over keyed items, in ascending key order; the item of a surviving key comes from remote, else local,
// else base.
template <typename T, typename KeyOf>
std::vector<T> keyMerge(const std::vector<T>& base, const std::vector<T>& local, const std::vector<T>& remote,
                        KeyOf keyOf) {
    auto index = [&](const std::vector<T>& list) {
        std::map<std::string, const T*> keyed;
        for (const auto& element : list) keyed.emplace(keyOf(element), &element);
        return keyed;
    };
    auto b = index(base), l = index(local), r = index(remote);
    std::map<std::string, const T*> survivors;
    for (const auto* side : {&r, &l, &b})
        for (const auto& [key, element] : *side) {
            bool kept = b.contains(key) ? l.contains(key) && r.contains(key) : l.contains(key) || r.contains(key);
            if (kept) survivors.emplace(key, element);  // remote first, so its item wins
        }
    std::vector<T> result;
    for (const auto& [key, element] : survivors) result.push_back(*element);
    return result;
}

std::map<std::string, const ItemReaction*> byEmoji(const std::vector<ItemReaction>& reactions) {
    std::map<std::string, const ItemReaction*> index;
    for (const auto& reaction : reactions) index.emplace(canonical(reaction.emoji), &reaction);
    return index;
}

std::vector<std::string> emojis(const std::vector<ItemReaction>& reactions) {
    std::vector<std::string> result;
    for (const auto& reaction : reactions) result.push_back(reaction.emoji);
    return result;
}

std::vector<Identifier> reactors(const ItemReaction* reaction) {
    if (!reaction) return {};
    return {reaction->deviceOrAccountIDs.begin(), reaction->deviceOrAccountIDs.end()};
}

JSON reactionsJSON(const std::vector<ItemReaction>& reactions) {
    JSON::Array array;
    for (const auto& reaction : reactions) array.push_back(reaction.json());
    return JSON::array(std::move(array));
}

JSON daysJSON(const std::vector<DayDate>& days) {
    JSON::Array array;
    for (const auto& day : days) array.push_back(JSON(day.stringValue()));
    return JSON::array(std::move(array));
}

JSON dictionaryOf(const Metadata& metadata) {
    return metadata.json().isObject() ? metadata.json() : JSON::dictionary();
}

void ensureUnstable(JSON& json) {
    const JSON* unstable = json.find("unstable");
    if (!unstable || !unstable->isObject()) json.set("unstable", JSON::dictionary());
}

std::set<std::string> dayTexts(const std::vector<DayDate>& days) {
    std::set<std::string> texts;
    for (const auto& day : days) texts.insert(day.stringValue());
    return texts;
}

}  // namespace

std::string utf8HexKey(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (unsigned char byte : text) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

std::vector<DayDate> membershipDays(const std::vector<DayDate>& base, const std::vector<DayDate>& local,
                                    const std::vector<DayDate>& remote) {
    return keyMerge(base, local, remote, [](const DayDate& day) { return day.stringValue(); });
}

std::vector<std::string> reactionEmojis(const std::vector<std::string>& base, const std::vector<std::string>& local,
                                        const std::vector<std::string>& remote) {
    return keyMerge(base, local, remote, emojiKey);
}

std::vector<Identifier> reactorIDs(const std::vector<Identifier>& base, const std::vector<Identifier>& local,
                                   const std::vector<Identifier>& remote) {
    return keyMerge(base, local, remote, [](const Identifier& id) { return id.base64URLEncodedString(); });
}

std::vector<ItemReaction> normalizedReactions(const std::vector<ItemReaction>& reactions) {
    std::vector<ItemReaction> joined;
    std::map<std::string, std::size_t> positions;
    for (const auto& reaction : reactions) {
        if (reaction.isEmpty()) continue;
        auto [position, inserted] = positions.emplace(canonical(reaction.emoji), joined.size());
        if (inserted) {
            joined.push_back(reaction);
            continue;
        }
        auto& existing = joined[position->second];
        existing.deviceOrAccountIDs.insert(reaction.deviceOrAccountIDs.begin(), reaction.deviceOrAccountIDs.end());
        existing.firstReactedAt = std::min(existing.firstReactedAt, reaction.firstReactedAt);
    }
    std::stable_sort(joined.begin(), joined.end(), [](const ItemReaction& left, const ItemReaction& right) {
        return utf8HexKey(left.emoji) < utf8HexKey(right.emoji);
    });
    return joined;
}

std::vector<ItemReaction> membershipReactions(const std::vector<ItemReaction>& base,
                                              const std::vector<ItemReaction>& local,
                                              const std::vector<ItemReaction>& remote) {
    auto b = byEmoji(base), l = byEmoji(local), r = byEmoji(remote);
    auto find = [](const auto& index, const std::string& emoji) -> const ItemReaction* {
        auto found = index.find(canonical(emoji));
        return found == index.end() ? nullptr : found->second;
    };
    std::vector<ItemReaction> kept;
    for (const auto& emoji : reactionEmojis(emojis(base), emojis(local), emojis(remote))) {
        const ItemReaction* versions[] = {find(b, emoji), find(l, emoji), find(r, emoji)};
        auto ids = reactorIDs(reactors(versions[0]), reactors(versions[1]), reactors(versions[2]));
        if (ids.empty()) continue;
        std::optional<Date> first;
        for (const auto* version : versions)
            if (version && (!first || version->firstReactedAt < *first)) first = version->firstReactedAt;
        kept.push_back(ItemReaction{emoji, std::set<Identifier>(ids.begin(), ids.end()), *first});
    }
    return normalizedReactions(kept);
}

Metadata decryptedMembershipMetadata(const std::optional<JSON>& metadata, const Models::SpaceKeyPair& spaceKeyPair) {
    if (!metadata) return Metadata::empty();
    JSON json = *metadata;
    std::vector<std::string> sealedKeys;
    if (const auto* dictionary = json.dictionaryValue())
        for (const auto& [key, value] : *dictionary)
            if (key.starts_with(sealedPrefix)) sealedKeys.push_back(key);
    for (const auto& key : sealedKeys) {
        const std::string* text = json.stringValue(key);
        std::optional<Data> sealed = text ? base64URLDecoded(*text) : std::nullopt;
        if (!sealed) {
            json.removeValue(key);
            continue;
        }
        Data plaintext = Encryption::PublicBox::open(*sealed, spaceKeyPair.publicKey, spaceKeyPair.privateKey);
        std::string_view plainText(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
        try {
            json.set(key, JSON::decode(plainText));
        } catch (const JSON::Error&) {
            json.set(key, isUTF8(plaintext) ? JSON(std::string(plainText)) : JSON());
        }
    }
    return Metadata(json);
}

Metadata normalizedMembershipMetadata(const Metadata& metadata) {
    JSON json = dictionaryOf(metadata);
    json.set("version", metadata.version());
    std::map<std::string, DayDate> days;
    for (const auto& day : metadata.days()) days.emplace(day.stringValue(), day);
    std::vector<DayDate> ordered;
    for (const auto& [text, day] : days) ordered.push_back(day);
    json.set("dates", daysJSON(ordered));
    json.set("encrypted_reactions", reactionsJSON(normalizedReactions(metadata.encryptedReactions())));
    ensureUnstable(json);
    return Metadata(json);
}

Metadata metadataEnsuringUnstable(const Metadata& metadata) {
    const JSON* unstable = metadata.json().find("unstable");
    if (unstable && unstable->isObject()) return metadata;
    JSON json = dictionaryOf(metadata);
    ensureUnstable(json);
    return Metadata(json);
}

Merged<ItemMembership> itemMemberships(const std::optional<ItemMembership>& local,
                                       const Models::RemoteItemMembership& remote,
                                       const Models::SpaceKeyPair& spaceKeyPair) {
    assert(!local || (local->spaceID == remote.spaceID && local->itemID == remote.itemID));
    if (local && local->generation >= remote.generation) return {*local, false};

    Metadata remoteMetadata = decryptedMembershipMetadata(remote.metadata, spaceKeyPair);
    Metadata localMetadata = local ? local->metadata : Metadata::empty();
    Metadata baseMetadata = local && local->compareBase ? local->compareBase->metadata : localMetadata;

    Metadata remoteNormal = normalizedMembershipMetadata(remoteMetadata);
    Metadata localNormal = normalizedMembershipMetadata(localMetadata);
    Metadata baseNormal = normalizedMembershipMetadata(baseMetadata);

    auto mergedDays = membershipDays(baseNormal.days(), localNormal.days(), remoteNormal.days());
    // The server's own list, as sent, whenever the merge kept exactly its days or reactions.
    auto days = dayTexts(mergedDays) == dayTexts(remoteMetadata.days()) ? remoteMetadata.days() : mergedDays;
    auto mergedReactions = membershipReactions(baseNormal.encryptedReactions(), localNormal.encryptedReactions(),
                                               remoteNormal.encryptedReactions());
    auto reactions = normalizedReactions(mergedReactions) == normalizedReactions(remoteMetadata.encryptedReactions())
                         ? remoteMetadata.encryptedReactions()
                         : mergedReactions;

    JSON json = Merge::json(baseMetadata.json(), localMetadata.json(), remoteMetadata.json());
    json.set("dates", daysJSON(days));
    json.set("encrypted_reactions", reactionsJSON(reactions));
    json.set("version", remoteMetadata.version());
    ensureUnstable(json);

    ItemMembership merged{.spaceID = remote.spaceID,
                          .itemID = remote.itemID,
                          .generation = remote.generation,
                          .metadata = Metadata(json),
                          .localCreatedAt = local ? local->localCreatedAt : remote.insertedAt,
                          .createdAt = remote.insertedAt,
                          .compareBase = ItemMembership::CompareBase{metadataEnsuringUnstable(remoteMetadata)},
                          .uiVersion = 1};
    bool changed = merged.hasLocalChanges();
    return {std::move(merged), changed};
}

}  // namespace quoril::ApplicationStore::Merge
