// Removing a guest device from a shared space, end to end: the remover's client workflows queue the rotation
// and the key deliveries, its socket pushes them to quoril-server on loopback, and the other devices read
// what the server gives them over their own sockets, opening the keys with libsodium.
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/DeviceKeyWorkflows.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"
#include "AsyncExtensions/MainTasks.hpp"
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
#include "EndToEnd/LoopbackClients.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"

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

    // One device's installation as the running application has it: its database, its socket, the sender of
    // its queue and the processor of what it pulls.
    struct Installation {
        Models::CurrentUser user;
        std::shared_ptr<Database::Database> database;
        std::shared_ptr<PhoenixClient::PhoenixClient> client;
        Authentication::Authentication authentication;
        std::shared_ptr<ActivityProcessor> processor;
        SyncClientLive::OutgoingSender sender;
    };

    Installation install(const std::string& name, const Models::CurrentAccount& account,
                         const Models::CurrentDevice& device) {
        auto path = installation(name);
        // One store for all: the database key is the process's, loaded from the store at each open.
        auto database = Database::ApplicationDatabase::open(path, sharedStore);
        auto authentication = Authentication::Authentication::temporary();
        authentication.setCurrentUser(account, device);
        auto client = connect(device);
        return Installation{Models::CurrentUser::account(account, device), database, client, authentication,
                            Testing::loopbackProcessor(authentication, database, path, now),
                            Testing::loopbackSender(client, authentication, database)};
    }

    static void catchUp(const Installation& device, const Identifier& timelineID) {
        Testing::catchUp(device.processor, device.client, device.user, timelineID);
    }

    static std::vector<std::string> drain(const Installation& device) { return Testing::drainQueue(device.sender); }

    static std::vector<std::int64_t> generations(const Identifier& spaceID, Database::Database& database) {
        std::vector<std::int64_t> found;
        for (const auto& pair : Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, database))
            found.push_back(pair.generation);
        std::sort(found.begin(), found.end());
        return found;
    }

    LocalEnvironment::SecureStore sharedStore = LocalEnvironment::SecureStore::inMemory();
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

// Two devices of account A remove two different guest devices at once, each starting generation 1. The
// server takes the first; the second is refused, pulls the first, and removes its guest again with
// generation 2. Both guests end removed, and A and B, the members that stay, open both generations.
TEST_F(KeyRotation, TheLoserOfTwoConcurrentRotationsPullsTheWinnerAndRotatesAgain) {
    Models::CurrentAccount accountA = newAccount("Ada");
    Models::CurrentAccount accountB = newAccount("Grace");
    Models::CurrentDevice a1 = newDevice(), a2 = newDevice(), b1 = newDevice(), guest1 = newDevice(),
                          guest2 = newDevice();
    registerOnServer(a1, &accountA);
    registerOnServer(a2, &accountA);
    registerOnServer(b1, &accountB);
    registerOnServer(guest1, nullptr);
    registerOnServer(guest2, nullptr);

    // A1 makes the space and shares it with B and both guests.
    Installation first = install("first", accountA, a1);
    Database::AccountTable::insert(storedForm(accountB), *first.database);
    Identifier spaceID = Identifier::random(16);
    CreateSpaceWorkflow::createLocally(spaceID, "Trip", Models::Space::Theme::blue(), first.user, *first.database);
    AddAccountToSpaceWorkflow::run(accountB.id, spaceID, *first.database);
    EXPECT_EQ(drain(first), (std::vector<std::string>{"create_timeline", "add_account"}));
    Identifier timelineID = *Database::TimelineTable::getIDForSpaceID(spaceID, *first.database);
    std::string timelineTopic = "timelines:" + timelineID.base64URLEncodedString();
    Models::SpaceKeyPair zero = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, *first.database).front();
    for (const Models::CurrentDevice& guest : {guest1, guest2}) {
        JSON sealed = JSON::dictionary(
            {{"id", JSON(Identifier::random(16).base64URLEncodedString())},
             {"public_key_id", JSON(zero.id.base64URLEncodedString())},
             {"encrypted_data",
              JSON(base64URLEncodedString(Encryption::PublicBox::seal(zero.privateKey, guest.sealingKeyPair.publicKey)))}});
        request(first.client, timelineTopic, "add_device",
                JSON::dictionary({{"id", JSON(guest.id.base64URLEncodedString())},
                                  {"encrypted_private_keys", JSON::array({sealed})}}));
    }
    // Both of A's devices learn the space and its members from the server.
    Installation second = install("second", accountA, a2);
    catchUp(first, timelineID);
    catchUp(second, timelineID);
    for (const Installation* device : {&first, &second}) {
        auto members = Database::SpaceTable::getDeviceIDsForID(spaceID, *device->database);
        std::sort(members.begin(), members.end());
        auto guests = std::vector<Identifier>{guest1.id, guest2.id};
        std::sort(guests.begin(), guests.end());
        EXPECT_EQ(members, guests);
        EXPECT_EQ(generations(spaceID, *device->database), (std::vector<std::int64_t>{0}));
    }

    // At once: each device removes one guest, both making generation 1.
    RemoveDeviceFromSpaceWorkflow::run(guest1.id, spaceID, first.user, *first.database);
    RemoveDeviceFromSpaceWorkflow::run(guest2.id, spaceID, second.user, *second.database);
    Models::SpaceKeyPair winner = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, *first.database).front();
    ASSERT_EQ(winner.generation, 1);
    EXPECT_EQ(drain(first), (std::vector<std::string>{"remove_device", "add_account", "add_device"}));

    // The second device's sender meets the refusal while its processor applies what it pulls.
    auto processing = startTask([device = second] {
        return LiveActivitiesClient::startProcessingAllActivities(device.processor, device.user);
    });
    // The refused removal, the two deliveries of the refused generation (dropped with it), then the removal
    // made again on generation 1 and its delivery to B.
    EXPECT_EQ(drain(second),
              (std::vector<std::string>{"remove_device", "remove_device", "add_account"}));
    processing.cancel();
    (void)quoril::testing::outcomeOf(processing);

    // The server: generations 0, 1 and 2, and only the two accounts still members.
    std::string spaceText = spaceID.base64URLEncodedString();
    JSON space = *serverLogs.space(spaceText);
    std::vector<std::int64_t> serverGenerations;
    for (const JSON& key : *space.arrayValue("public_keys")) serverGenerations.push_back(*key.intValue("generation"));
    EXPECT_EQ(serverGenerations, (std::vector<std::int64_t>{0, 1, 2}));
    std::vector<std::string> members;
    for (const auto& member : serverLogs.members(timelineID.base64URLEncodedString())) members.push_back(member.id);
    std::sort(members.begin(), members.end());
    std::vector<std::string> accounts{accountA.id.base64URLEncodedString(), accountB.id.base64URLEncodedString()};
    std::sort(accounts.begin(), accounts.end());
    EXPECT_EQ(members, accounts);

    // Both of A's devices end with the three generations, generation 1 the winner's, and no guest.
    catchUp(first, timelineID);
    for (const Installation* device : {&first, &second}) {
        EXPECT_EQ(generations(spaceID, *device->database), (std::vector<std::int64_t>{0, 1, 2}));
        auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, *device->database);
        EXPECT_EQ(pairs.at(1).privateKey, winner.privateKey);
        EXPECT_TRUE(Database::SpaceTable::getDeviceIDsForID(spaceID, *device->database).empty());
    }
    Models::SpaceKeyPair newest = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, *second.database).front();

    // Each reader opens what its own log gives it, with libsodium alone.
    struct Reader {
        const char* name;
        std::shared_ptr<PhoenixClient::PhoenixClient> client;
        std::string log;
        Models::KeyPair sealing;
        std::vector<std::int64_t> opened;
    };
    for (const Reader& reader : std::vector<Reader>{
             {"A", second.client, "accounts:" + accountA.id.base64URLEncodedString(), accountA.sealingKeyPair,
              {0, 1, 2}},
             {"B", connect(b1), "accounts:" + accountB.id.base64URLEncodedString(), accountB.sealingKeyPair,
              {0, 1, 2}},
             // Given generation 1 by the first removal, made while it was still a member.
             {"the guest removed last", connect(guest2), "devices:" + guest2.id.base64URLEncodedString(),
              guest2.sealingKeyPair, {0, 1}},
             {"the guest removed first", connect(guest1), "devices:" + guest1.id.base64URLEncodedString(),
              guest1.sealingKeyPair, {0}},
         }) {
        SCOPED_TRACE(reader.name);
        const auto& client = reader.client;
        std::map<std::int64_t, Data> keys = openedKeys(pull(client, reader.log), reader.sealing);
        std::vector<std::int64_t> opened;
        for (const auto& [generation, key] : keys) opened.push_back(generation);
        EXPECT_EQ(opened, reader.opened);
        if (keys.contains(1)) {
            EXPECT_EQ(keys[1], winner.privateKey);
        }
        if (keys.contains(2)) {
            EXPECT_EQ(keys[2], newest.privateKey);
        }
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
