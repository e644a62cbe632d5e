#include "ApplicationStore/Sync/ItemMerge.hpp"

#include "Encryption/Symmetric.hpp"
#include "LocalEnvironment/SecureStoreRecords.hpp"
#include "Models/Attachments/AttachmentSupport.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Models::Item;
using Models::ItemEncryptedMetadata;
using Models::ItemReaction;
using Models::Testing::dateAt;
using Models::Testing::identifier;

ItemEncryptedMetadata metadata(std::initializer_list<std::pair<std::string_view, JSON>> members) {
    JSON json = ItemEncryptedMetadata::empty().json();
    for (const auto& [name, value] : members) json.set(name, value);
    return ItemEncryptedMetadata(json);
}

class ItemMerge : public ::testing::Test {
protected:
    Item local(ItemEncryptedMetadata encrypted, std::optional<ItemEncryptedMetadata> base) const {
        std::optional<Item::CompareBase> compareBase;
        if (base) compareBase = Item::CompareBase{std::move(*base)};
        return Item{.id = identifier("aXRlbQ"),
                    .createdByDeviceID = identifier("ZGV2"),
                    .createdByAccountID = std::nullopt,
                    .generation = 4,
                    .key = key,
                    .encryptedMetadata = std::move(encrypted),
                    .localCreatedAt = dateAt(1),
                    .createdAt = std::nullopt,
                    .updatedAt = dateAt(2),
                    .compareBase = std::move(compareBase),
                    .uiVersion = 7};
    }
    Models::RemoteItem remote(std::optional<ItemEncryptedMetadata> encrypted, std::int64_t generation) const {
        Models::RemoteItem remote{.id = identifier("aXRlbQ"),
                                  .createdByDeviceID = identifier("b3RoZXI"),
                                  .createdByAccountID = std::nullopt,
                                  .encryptedMetadata = std::nullopt,
                                  .generation = generation,
                                  .insertedAt = dateAt(50),
                                  .deletedAt = std::nullopt};
        if (encrypted) {
            std::string plaintext = encrypted->json().encode();
            remote.encryptedMetadata = Encryption::Symmetric::encrypt(Data(plaintext.begin(), plaintext.end()), key);
        }
        return remote;
    }

    Data key = Encryption::Symmetric::makeKey();
};

TEST_F(ItemMerge, Table) {
    struct Case {
        const char* label;
        ItemEncryptedMetadata localMetadata;
        std::optional<ItemEncryptedMetadata> base;
        std::optional<ItemEncryptedMetadata> remoteMetadata;
        std::int64_t generation;
        ItemEncryptedMetadata expected;
        bool changed;
    };
    const Case cases[] = {
        {"equal generation keeps local", metadata({{"a", 1}}), std::nullopt, metadata({{"a", 2}}), 4,
         metadata({{"a", 1}}), false},
        {"no compare base: the server wins key by key", metadata({{"a", 1}, {"b", 1}}), std::nullopt,
         metadata({{"a", 2}}), 5, metadata({{"a", 2}}), false},
        {"a local change survives", metadata({{"a", 3}}), metadata({{"a", 1}}), metadata({{"a", 1}, {"n", 1}}), 5,
         metadata({{"a", 3}, {"n", 1}}), true},
        {"no server metadata: the empty object", metadata({{"a", 1}}), metadata({{"a", 1}}), std::nullopt, 5,
         ItemEncryptedMetadata::empty(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto stored = local(c.localMetadata, c.base);
        auto merged = Merge::items(stored, remote(c.remoteMetadata, c.generation));
        EXPECT_EQ(merged.value.encryptedMetadata, c.expected);
        EXPECT_EQ(merged.hasLocalChanges, c.changed);
        if (c.generation <= stored.generation) {
            EXPECT_EQ(merged.value, stored);
            continue;
        }
        EXPECT_EQ(merged.value.generation, c.generation);
        EXPECT_EQ(merged.value.createdAt, dateAt(50));
        EXPECT_EQ(merged.value.updatedAt, stored.updatedAt);
        EXPECT_EQ(merged.value.uiVersion, 7);
        EXPECT_EQ(merged.value.compareBase->encryptedMetadata,
                  c.remoteMetadata.value_or(ItemEncryptedMetadata::empty()));
    }
}

TEST_F(ItemMerge, UndecryptableMetadataThrows) {
    auto server = remote(metadata({}), 5);
    server.encryptedMetadata = Encryption::Symmetric::encrypt(Data{'{', '}'}, Encryption::Symmetric::makeKey());
    EXPECT_ANY_THROW(Merge::items(local(metadata({}), std::nullopt), server));
}

TEST(ReactionMerge, LegacyAndModernLists) {
    auto account = LocalEnvironment::Testing::sampleAccount();
    auto device = LocalEnvironment::Testing::sampleDevice();
    auto user = Models::CurrentUser::account(account, device);
    Identifier other = identifier("b3RoZXI");
    auto reaction = [](const char* emoji, std::set<Identifier> ids, std::int64_t at) {
        return ItemReaction{emoji, std::move(ids), dateAt(at)};
    };
    std::vector<ItemReaction> legacy{reaction("👍", {device.id}, 1), reaction("🎉", {other}, 2)};
    // Empty modern list: the converted legacy list, this device's entry now the account's.
    EXPECT_EQ(Merge::reactions(legacy, {}, user),
              (std::vector{reaction("👍", {account.id}, 1), reaction("🎉", {other}, 2)}));

    std::vector<ItemReaction> modern{reaction("🔥", {other}, 5), reaction("🎉", {account.id}, 9)};
    EXPECT_EQ(Merge::reactions(legacy, modern, user),
              (std::vector{reaction("👍", {account.id}, 1), reaction("🎉", {other, account.id}, 2),
                           reaction("🔥", {other}, 5)}));

    // A device-only user keeps its device entry.
    EXPECT_EQ(Merge::reactions(legacy, {}, Models::CurrentUser::device(device)), legacy);
}

}  // namespace
}  // namespace quoril::ApplicationStore
