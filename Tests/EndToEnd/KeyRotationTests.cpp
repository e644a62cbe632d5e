// Removing a guest device from a shared space, end to end: the remover's client workflows queue the rotation
// and the key deliveries, its socket pushes them to quoril-server on loopback, and the other devices read
// what the server gives them over their own sockets, opening the keys with libsodium.
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/DeviceKeyWorkflows.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "EndToEnd/LoopbackServerFixture.hpp"
#include "LocalEnvironment/SecureStore.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

Data decoded(const JSON& json, std::string_view key) {
    const std::string* text = json.stringValue(key);
    return text ? base64URLDecoded(*text).value_or(Data{}) : Data{};
}

// Opened with libsodium directly, not through the client's own code; none when the keys do not open it.
std::optional<Data> sealOpen(const Data& box, const Data& publicKey, const Data& privateKey) {
    if (box.size() < crypto_box_SEALBYTES || publicKey.size() != 32 || privateKey.size() != 32) return std::nullopt;
    Data plaintext(box.size() - crypto_box_SEALBYTES);
    if (crypto_box_seal_open(plaintext.data(), box.data(), box.size(), publicKey.data(), privateKey.data()) != 0) {
        return std::nullopt;
    }
    return plaintext;
}

// The generation-to-private-key map a reader makes of the create_timeline entries of its own log, opening
// each private key with its sealing key pair and keeping only those that match their public key.
std::map<std::int64_t, Data> openedKeys(const JSON::Array& log, const Models::KeyPair& sealing) {
    std::map<std::int64_t, Data> keys;
    for (const JSON& entry : log) {
        if (*entry.stringValue("type") != "create_timeline_activity") continue;
        const JSON::Array& publicKeys = *entry.find("timeline")->find("space")->arrayValue("public_keys");
        for (const JSON& sealed : *entry.arrayValue("encrypted_private_keys")) {
            auto opened = sealOpen(decoded(sealed, "encrypted_data"), sealing.publicKey, sealing.privateKey);
            if (!opened || opened->size() != 32) continue;
            for (const JSON& publicKey : publicKeys) {
                if (*publicKey.stringValue("id") != *sealed.stringValue("public_key_id")) continue;
                Data derived(32);
                crypto_scalarmult_base(derived.data(), opened->data());
                if (derived == decoded(publicKey, "data")) keys[*publicKey.intValue("generation")] = *opened;
            }
        }
    }
    return keys;
}

class KeyRotation : public LoopbackServerFixture {
protected:
    // What the device's outgoing sender does, one row at a time in queue order; the queue is then empty.
    static std::vector<std::string> pushQueued(const std::shared_ptr<PhoenixClient::PhoenixClient>& client,
                                               const Models::CurrentDevice& device, Database::Database& database) {
        std::vector<std::string> events;
        for (const Models::OutgoingActivity& activity : Database::OutgoingActivityTable::getAll(database)) {
            auto timeline = activity.timelineID();
            std::string topic = timeline ? "timelines:" + timeline->base64URLEncodedString()
                                         : "devices:" + device.id.base64URLEncodedString();
            request(client, topic, std::string(activity.event()), activity.json());
            events.emplace_back(activity.event());
        }
        database.write("DELETE FROM outgoing_activities;");
        return events;
    }
};

// Accounts A (devices A1, A2) and B share a space with a guest device D. A1 removes D, then adds an item:
// B and A2 open the item's key with the new generation the server delivered to them; D cannot.
TEST_F(KeyRotation, TheRemainingMembersOpenTheNewGenerationAndTheRemovedDeviceDoesNot) {
    Models::CurrentAccount accountA = newAccount("Ada");
    Models::CurrentAccount accountB = newAccount("Grace");
    Models::CurrentDevice a1 = newDevice(), a2 = newDevice(), b1 = newDevice(), guest = newDevice();
    registerOnServer(a1, &accountA);
    registerOnServer(a2, &accountA);
    registerOnServer(b1, &accountB);
    registerOnServer(guest, nullptr);
    const Models::CurrentUser userA1 = Models::CurrentUser::account(accountA, a1);

    // A1 makes the space, shares it with B and with the guest device, as its workflows queue it.
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    auto database = Database::ApplicationDatabase::open(installation("a1"), store);
    Database::AccountTable::insert(storedForm(accountB), *database);
    Database::DeviceTable::insert(Models::Device{.id = guest.id,
                                                 .name = guest.name,
                                                 .color = guest.color,
                                                 .iconName = std::nullopt,
                                                 .sealingPublicKey = guest.sealingKeyPair.publicKey,
                                                 .signingPublicKey = guest.signingKeyPair.publicKey},
                                  *database);
    Identifier spaceID = Identifier::random(16);
    CreateSpaceWorkflow::createLocally(spaceID, "Trip", Models::Space::Theme::blue(), userA1, *database);
    AddAccountToSpaceWorkflow::run(accountB.id, spaceID, *database);
    auto clientA1 = connect(a1);
    EXPECT_EQ(pushQueued(clientA1, a1, *database), (std::vector<std::string>{"create_timeline", "add_account"}));
    Identifier timelineID = *Database::TimelineTable::getIDForSpaceID(spaceID, *database);
    std::string timelineTopic = "timelines:" + timelineID.base64URLEncodedString();
    Models::SpaceKeyPair first = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, *database).front();
    Database::SpaceTable::addDevicesWithIDs({guest.id}, spaceID, *database);
    JSON sealedForGuest = JSON::dictionary(
        {{"id", JSON(Identifier::random(16).base64URLEncodedString())},
         {"public_key_id", JSON(first.id.base64URLEncodedString())},
         {"encrypted_data", JSON(base64URLEncodedString(Encryption::PublicBox::seal(first.privateKey, guest.sealingKeyPair.publicKey)))}});
    request(clientA1, timelineTopic, "add_device",
            JSON::dictionary({{"id", JSON(guest.id.base64URLEncodedString())}, {"encrypted_private_keys", JSON::array({sealedForGuest})}}));

    // The guest is removed: one rotation, and the new generation delivered to B (A's own devices get it
    // with the removal).
    RemoveDeviceFromSpaceWorkflow::run(guest.id, spaceID, userA1, *database);
    EXPECT_EQ(pushQueued(clientA1, a1, *database), (std::vector<std::string>{"remove_device", "add_account"}));
    Models::SpaceKeyPair next = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, *database).front();
    ASSERT_EQ(next.generation, 1);

    // A1 adds an item: its key is sealed for the new generation.
    Models::Item item{.id = Identifier::random(16),
                      .createdByDeviceID = a1.id,
                      .createdByAccountID = accountA.id,
                      .generation = 0,
                      .key = Encryption::Symmetric::makeKey(),
                      .encryptedMetadata = Models::ItemEncryptedMetadata::empty(),
                      .localCreatedAt = Date(std::chrono::microseconds(1'700'000'000'000'000)),
                      .createdAt = std::nullopt,
                      .updatedAt = std::nullopt,
                      .compareBase = std::nullopt,
                      .uiVersion = 1};
    Database::ItemTable::insert(item, *database);
    AddItemsToSpaceWorkflow::run({item.id}, spaceID, Models::DayDate::fromString("2026-12-17"), *database);
    auto queued = Database::OutgoingActivityTable::getAll(*database);
    ASSERT_EQ(queued.size(), 1u);
    JSON added = queued.front().json();
    ASSERT_EQ(*added.stringValue("target_public_key_id"), next.id.base64URLEncodedString());
    Data sealedItemKey = decoded(added, "encrypted_item_key");

    // Each reader makes what it can of its own log, with its own sealing key pair.
    struct Reader {
        const char* name;
        Models::CurrentDevice device;
        std::string log;
        Models::KeyPair sealing;
        bool opensItem;
    };
    for (const Reader& reader : std::vector<Reader>{
             {"A's second device", a2, "accounts:" + accountA.id.base64URLEncodedString(), accountA.sealingKeyPair, true},
             {"B", b1, "accounts:" + accountB.id.base64URLEncodedString(), accountB.sealingKeyPair, true},
             {"the removed guest", guest, "devices:" + guest.id.base64URLEncodedString(), guest.sealingKeyPair, false},
         }) {
        SCOPED_TRACE(reader.name);
        auto client = connect(reader.device);
        std::map<std::int64_t, Data> keys = openedKeys(pull(client, reader.log), reader.sealing);
        ASSERT_TRUE(keys.contains(0));
        EXPECT_EQ(keys[0], first.privateKey);
        EXPECT_EQ(keys.contains(1), reader.opensItem);
        std::optional<Data> itemKey;
        for (const auto& [generation, privateKey] : keys) {
            Data publicKey(32);
            crypto_scalarmult_base(publicKey.data(), privateKey.data());
            if (!itemKey) itemKey = sealOpen(sealedItemKey, publicKey, privateKey);
        }
        EXPECT_EQ(itemKey.has_value(), reader.opensItem);
        if (itemKey) {
            EXPECT_EQ(*itemKey, item.key);
        }
        // The client's own reading of its log, entry by entry as its activity application stores spaces,
        // ends with the newest generation it was given.
        LocalEnvironment::SecureStore readerStore = LocalEnvironment::SecureStore::inMemory();
        auto readerDatabase = Database::ApplicationDatabase::open(installation(reader.name), readerStore);
        for (const JSON& entry : pull(client, reader.log)) {
            if (*entry.stringValue("type") != "create_timeline_activity") continue;
            std::vector<Models::RemoteEncryptedPrivateKey> privateKeys;
            for (const JSON& key : *entry.arrayValue("encrypted_private_keys")) {
                privateKeys.push_back(Models::RemoteEncryptedPrivateKey::parse(key));
            }
            auto store = CreateSpaceWorkflow::storeRemoteSpace(
                reader.sealing, Models::RemoteTimeline::fromWire(*entry.find("timeline")), privateKeys, false, *readerDatabase);
            readerDatabase->inTransaction([&](SQLite::DatabaseProtocol& transaction) { store(transaction); });
        }
        auto stored = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, *readerDatabase);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.front().generation, reader.opensItem ? 1 : 0);
        EXPECT_EQ(stored.front().privateKey, reader.opensItem ? next.privateKey : first.privateKey);
    }
    // The guest's socket is no longer let into the timeline.
    auto guestClient = clients.back();
    EXPECT_ANY_THROW(request(guestClient, timelineTopic, "get_activities", JSON::dictionary({{"after_offset", JSON(0)}})));
}

}  // namespace
}  // namespace quoril::ApplicationStore
