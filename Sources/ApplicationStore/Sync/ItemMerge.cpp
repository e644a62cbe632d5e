#include "ApplicationStore/Sync/ItemMerge.hpp"

#include "Encryption/Symmetric.hpp"

#include <string_view>

namespace quoril::ApplicationStore::Merge {

using Models::Item;
using Models::ItemEncryptedMetadata;
using Models::ItemReaction;

namespace {

template <typename Remote>
Merged<Item> mergeItem(const Item& local, const Remote& remote) {
    if (remote.generation <= local.generation) return {local, false};
    ItemEncryptedMetadata remoteMetadata = ItemEncryptedMetadata::empty();
    if (remote.encryptedMetadata) {
        Data plaintext = Encryption::Symmetric::decrypt(*remote.encryptedMetadata, local.key);
        remoteMetadata = ItemEncryptedMetadata(
            JSON::decode(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size())));
    }
    const JSON& base = local.compareBase ? local.compareBase->encryptedMetadata.json() : local.encryptedMetadata.json();
    ItemEncryptedMetadata merged(json(base, local.encryptedMetadata.json(), remoteMetadata.json()));

    Item result = local;
    result.id = remote.id;
    result.createdByDeviceID = remote.createdByDeviceID;
    result.createdByAccountID = remote.createdByAccountID;
    result.generation = remote.generation;
    result.encryptedMetadata = std::move(merged);
    result.createdAt = remote.insertedAt;
    result.compareBase = Item::CompareBase{std::move(remoteMetadata)};
    bool changed = result.hasLocalChanges();
    return {std::move(result), changed};
}

}  // namespace

Merged<Item> items(const Item& local, const Models::RemoteItem& remote) {
    return mergeItem(local, remote);
}

Merged<Item> items(const Item& local, const Models::RemoteItemWithAttachments& remote) {
    return mergeItem(local, remote);
}

std::vector<ItemReaction> reactions(const std::vector<ItemReaction>& legacy, const std::vector<ItemReaction>& modern,
                                    const Models::CurrentUser& user) {
    std::vector<ItemReaction> converted;
    converted.reserve(legacy.size());
    for (auto reaction : legacy) {
        if (reaction.contains(std::optional(user))) {
            reaction.remove(user);
            reaction.insert(user);
        }
        converted.push_back(std::move(reaction));
    }
    if (modern.empty()) return converted;

    auto withEmoji = [](const std::vector<ItemReaction>& list, const std::string& emoji) -> const ItemReaction* {
        for (const auto& reaction : list)
            if (reaction.emoji == emoji) return &reaction;
        return nullptr;
    };
    std::vector<ItemReaction> result;
    for (const auto& reaction : converted) {
        ItemReaction combined = reaction;
        if (const auto* current = withEmoji(modern, reaction.emoji))
            combined.deviceOrAccountIDs.insert(current->deviceOrAccountIDs.begin(), current->deviceOrAccountIDs.end());
        result.push_back(std::move(combined));
    }
    for (const auto& reaction : modern)
        if (!withEmoji(converted, reaction.emoji)) result.push_back(reaction);
    return result;
}

}  // namespace quoril::ApplicationStore::Merge
