#include "ApplicationStore/Workflows/DeviceKeyWorkflows.hpp"

#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"
#include "ApplicationStore/Workflows/UpdateSpaceWorkflow.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Encryption/PublicSignature.hpp"

#include <functional>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::OutgoingTimelineActivity;

class DeviceKeys : public WorkflowFixture {
public:
    // A stored account with its own sealing key pair, whose private half only the test holds.
    Identifier storedAccount(const Data& sealingPublicKey) {
        const Models::Account account{.id = Identifier::random(16),
                                      .generation = 1,
                                      .name = "Grace",
                                      .metadata = Models::AccountMetadata::empty(),
                                      .sealingPublicKey = sealingPublicKey,
                                      .signingPublicKey = signingKeyPair().publicKey,
                                      .createdAt = Date(std::chrono::microseconds(1'700'000'000'000'000))};
        Database::AccountTable::insert(account, *database);
        return account.id;
    }

    Identifier storedDevice(const Data& sealingPublicKey) {
        const Models::Device stored{.id = Identifier::random(16),
                                    .name = "Kitchen",
                                    .color = Models::DeviceColor{Models::DeviceColor::V1::teal},
                                    .iconName = std::nullopt,
                                    .sealingPublicKey = sealingPublicKey,
                                    .signingPublicKey = signingKeyPair().publicKey};
        Database::DeviceTable::insert(stored, *database);
        return stored.id;
    }
};

TEST_F(DeviceKeys, AChallengeSealedForTheDeviceIsSignedAndAnotherIsRefused) {
    const auto current = device();
    const Data plaintext(32, 0x5a);
    const Models::CurrentDevice::Challenge challenge{
        Identifier::random(16), Encryption::PublicBox::seal(plaintext, current.sealingKeyPair.publicKey)};
    const auto signature = HandleDeviceChallengeWorkflow::run(challenge, current);
    EXPECT_TRUE(Encryption::PublicSignature::verify(plaintext, signature, current.signingKeyPair.publicKey));

    const Models::CurrentDevice::Challenge foreign{Identifier::random(16),
                                                   Encryption::PublicBox::seal(plaintext, boxKeyPair().publicKey)};
    EXPECT_ANY_THROW(HandleDeviceChallengeWorkflow::run(foreign, current));
}

TEST_F(DeviceKeys, RemovingADeviceStartsTheNextGenerationSealedForTheAccount) {
    const auto user = accountUser();
    auto made = space(user, 3);
    const auto guest = Identifier::random(16);
    Database::SpaceTable::addDevicesWithIDs({guest}, made.id, *database);
    ASSERT_EQ(Database::SpaceTable::getDeviceIDsForID(made.id, *database), std::vector{guest});

    RemoveDeviceFromSpaceWorkflow::run(guest, made.id, user, *database);

    const auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database);
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0].generation, 4);
    EXPECT_TRUE(Database::SpaceTable::getDeviceIDsForID(made.id, *database).empty());
    auto activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].event(), "remove_device");
    EXPECT_EQ(activities[0].timelineID(), Database::TimelineTable::getIDForSpaceID(made.id, *database));
    const auto json = activities[0].json();
    EXPECT_EQ(member(json, "id"), JSON(guest.base64URLEncodedString()));
    const auto next = member(json, "next_public_key");
    EXPECT_EQ(member(next, "id"), JSON(pairs[0].id.base64URLEncodedString()));
    EXPECT_EQ(member(next, "generation"), JSON(std::int64_t(4)));
    EXPECT_EQ(base64URLDecodedOrEmpty(text(next, "data")), pairs[0].publicKey);

    // The new generation first, then 3, 2, 1, 0, each opened by the account's key, as the account's other
    // devices will.
    const auto keys = member(json, "encrypted_private_keys");
    ASSERT_TRUE(keys.arrayValue());
    ASSERT_EQ(keys.arrayValue()->size(), 5u);
    const auto& sealing = user.sealingKeyPair();
    for (std::size_t index = 0; index < 5; ++index) {
        const auto& entry = (*keys.arrayValue())[index];
        EXPECT_EQ(member(entry, "public_key_id"), JSON(pairs[index].id.base64URLEncodedString()));
        EXPECT_EQ(
            openedByPeer(base64URLDecodedOrEmpty(text(entry, "encrypted_data")), sealing.publicKey, sealing.privateKey),
            base64URLEncodedString(pairs[index].privateKey));
    }

    // Removed again: not a member any more, nothing changes.
    database->write("DELETE FROM outgoing_activities;");
    RemoveDeviceFromSpaceWorkflow::run(guest, made.id, user, *database);
    EXPECT_EQ(count("space_key_pairs"), 5);
    EXPECT_EQ(count("outgoing_activities"), 0);
}

TEST_F(DeviceKeys, EveryRemainingMemberButTheUserGetsTheNewGenerationSealedForItsOwnKey) {
    const auto user = accountUser();
    auto made = space(user, 1);
    const auto otherAccountKeys = boxKeyPair();
    const auto otherDeviceKeys = boxKeyPair();
    const auto otherAccount = storedAccount(otherAccountKeys.publicKey);
    const auto otherDevice = storedDevice(otherDeviceKeys.publicKey);
    // Members whose key this device cannot seal for: no record, or a key of the wrong size.
    const auto unknownAccount = Identifier::random(16);
    const auto brokenDevice = storedDevice(Data(16, 0x01));
    const auto removed = storedDevice(boxKeyPair().publicKey);
    Database::SpaceTable::addAccountsWithIDs({user.account()->id, otherAccount, unknownAccount}, made.id, *database);
    Database::SpaceTable::addDevicesWithIDs({removed, otherDevice, brokenDevice}, made.id, *database);

    RemoveDeviceFromSpaceWorkflow::run(removed, made.id, user, *database);

    const auto next = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database).front();
    ASSERT_EQ(next.generation, 2);
    auto activities = queued();
    ASSERT_EQ(activities.size(), 3u);
    EXPECT_EQ(activities[0].event(), "remove_device");
    const auto timelineID = Database::TimelineTable::getIDForSpaceID(made.id, *database);
    struct Expected {
        const char* event;
        Identifier member;
        Models::KeyPair keys;
    };
    const std::vector<Expected> deliveries{{"add_account", otherAccount, otherAccountKeys},
                                           {"add_device", otherDevice, otherDeviceKeys}};
    for (std::size_t index = 0; index < deliveries.size(); ++index) {
        const auto& activity = activities[index + 1];
        const auto& expected = deliveries[index];
        SCOPED_TRACE(expected.event);
        EXPECT_EQ(activity.event(), expected.event);
        EXPECT_EQ(activity.timelineID(), timelineID);
        EXPECT_LT(activities[index].createdAt(), activity.createdAt());
        const auto json = activity.json();
        EXPECT_EQ(member(json, "id"), JSON(expected.member.base64URLEncodedString()));
        // Only the new generation, which only that member's private key opens.
        const auto keys = member(json, "encrypted_private_keys");
        ASSERT_TRUE(keys.arrayValue());
        ASSERT_EQ(keys.arrayValue()->size(), 1u);
        const auto& entry = keys.arrayValue()->front();
        EXPECT_EQ(member(entry, "public_key_id"), JSON(next.id.base64URLEncodedString()));
        const auto sealed = base64URLDecodedOrEmpty(text(entry, "encrypted_data"));
        EXPECT_EQ(openedByPeer(sealed, expected.keys.publicKey, expected.keys.privateKey),
                  base64URLEncodedString(next.privateKey));
        EXPECT_FALSE(openedByPeer(sealed, user.sealingKeyPair().publicKey, user.sealingKeyPair().privateKey));
    }
    // The deliveries change no membership.
    EXPECT_EQ(Database::SpaceTable::getDeviceIDsForID(made.id, *database).size(), 2u);
    EXPECT_EQ(Database::SpaceTable::getAccountIDsForID(made.id, *database).size(), 3u);
}

TEST_F(DeviceKeys, ARotationTheServerRefusedIsUndoneAndCanBeMadeAgainOnTopOfTheWinningGeneration) {
    const auto user = accountUser();
    auto made = space(user, 1);
    const auto previous = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database).front();
    const auto timelineID = *Database::TimelineTable::getIDForSpaceID(made.id, *database);
    const auto guest = storedDevice(boxKeyPair().publicKey);
    const auto otherDevice = storedDevice(boxKeyPair().publicKey);
    Database::SpaceTable::addDevicesWithIDs({guest, otherDevice}, made.id, *database);
    const auto kept = item();
    const Models::DayDate day = Models::DayDate::fromString("2026-12-17");
    AddItemsToSpaceWorkflow::run({kept.id}, made.id, day, *database);
    database->write("DELETE FROM outgoing_activities;");

    // This device rotates to generation 2, then seals new work for it before the server answers.
    RemoveDeviceFromSpaceWorkflow::run(guest, made.id, user, *database);
    const auto refusedPair = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database).front();
    ASSERT_EQ(refusedPair.generation, 2);
    const auto added = item();
    AddItemsToSpaceWorkflow::run({added.id}, made.id, day, *database);
    const std::vector<Models::ItemReaction> reactions{
        Models::ItemReaction{"👍", {user.account()->id}, Date(std::chrono::microseconds(1'700'000'000'000'000))}};
    UpdateItemMembershipMetadataWorkflow::update(reactions, kept.id, made.id, 2, *database);
    const auto newAccountKeys = boxKeyPair();
    const auto newAccount = storedAccount(newAccountKeys.publicKey);
    AddAccountToSpaceWorkflow::run(newAccount, made.id, *database);
    const auto secret = Models::SpaceEncryptedMetadata::fromJSON(JSON::decode(R"({"version": 1, "note": "hidden"})"));
    MainLoop::runUntilComplete(UpdateSpaceWorkflow::update(secret, 5, made.id, database));
    const auto removal = queued().front();
    ASSERT_EQ(removal.event(), "remove_device");
    const auto refused = OutgoingTimelineActivity::RemoveDeviceFromSpace::fromWire(removal.json());

    EXPECT_EQ(RemoveDeviceFromSpaceWorkflow::revertRefusedRotation(timelineID, refused, *database), guest);

    // Generation 2 is gone here, the guest is a member again, and the refused removal and the delivery of
    // the refused key to the other device are no longer queued.
    auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs.front().id, previous.id);
    auto members = Database::SpaceTable::getDeviceIDsForID(made.id, *database);
    EXPECT_NE(std::find(members.begin(), members.end(), guest), members.end());
    auto activities = queued();
    std::vector<std::string> events;
    for (const auto& activity : activities) events.emplace_back(activity.event());
    EXPECT_EQ(events, (std::vector<std::string>{"add_item_to_space", "update_item_in_space_metadata", "add_account",
                                                "update_space"}));
    ASSERT_EQ(activities.size(), 4u);

    // What was sealed for the refused generation is now sealed for generation 1, as the other members can
    // open it.
    const auto opened = [&](const JSON& sealed) {
        return openedByPeer(base64URLDecodedOrEmpty(sealed.stringValue() ? *sealed.stringValue() : ""),
                            previous.publicKey, previous.privateKey);
    };
    const auto addJSON = activities[0].json();
    EXPECT_EQ(member(addJSON, "target_public_key_id"), JSON(previous.id.base64URLEncodedString()));
    EXPECT_EQ(opened(member(addJSON, "encrypted_item_key")), base64URLEncodedString(added.key));
    EXPECT_TRUE(opened(member(member(addJSON, "metadata"), "encrypted_reactions")));
    const auto updateJSON = activities[1].json();
    EXPECT_EQ(member(updateJSON, "target_public_key_id"), JSON(previous.id.base64URLEncodedString()));
    const auto reactionsText = opened(member(member(updateJSON, "metadata"), "encrypted_reactions"));
    ASSERT_TRUE(reactionsText);
    const auto reactionsBytes = base64URLDecodedOrEmpty(*reactionsText);
    EXPECT_EQ(JSON::decode(std::string(reactionsBytes.begin(), reactionsBytes.end())),
              JSON::array({reactions[0].toJSON()}));
    // The new account keeps generations 1 and 0.
    const auto keys = member(activities[2].json(), "encrypted_private_keys");
    ASSERT_TRUE(keys.arrayValue());
    ASSERT_EQ(keys.arrayValue()->size(), 2u);
    EXPECT_EQ(member(keys.arrayValue()->front(), "public_key_id"), JSON(previous.id.base64URLEncodedString()));
    const auto metadataText = opened(member(activities[3].json(), "encrypted_metadata"));
    ASSERT_TRUE(metadataText);
    const auto metadataBytes = base64URLDecodedOrEmpty(*metadataText);
    EXPECT_EQ(JSON::decode(std::string(metadataBytes.begin(), metadataBytes.end())), secret.toJSON());

    // The same refusal again changes nothing.
    const auto before = queued();
    RemoveDeviceFromSpaceWorkflow::revertRefusedRotation(timelineID, refused, *database);
    EXPECT_EQ(queued(), before);
    EXPECT_EQ(count("space_key_pairs"), 2);

    // The winner's generation 2 arrives with the pull; removing the guest again makes generation 3.
    auto winner = Encryption::PublicBox::makeKeyPair();
    Database::SpaceKeyPairTable::insert(
        Models::SpaceKeyPair{Identifier::random(16), made.id, 2, winner.publicKey, winner.privateKey}, *database);
    database->write("DELETE FROM outgoing_activities;");
    RemoveDeviceFromSpaceWorkflow::run(guest, made.id, user, *database);
    EXPECT_EQ(member(member(queued().front().json(), "next_public_key"), "generation"), JSON(std::int64_t(3)));
}

TEST_F(DeviceKeys, AMissingDependencyThrowsAndLeavesNoKeyAndNoActivity) {
    const auto user = deviceUser();
    struct Case {
        const char* label;
        std::function<Identifier(DeviceKeys&)> prepare;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"no space", [](DeviceKeys&) { return Identifier::random(16); }, "missingDependencies"},
        {"no timeline",
         [&](DeviceKeys& self) {
             auto made = self.space(user);
             self.database->write("DELETE FROM timelines WHERE space_id=:space;",
                                  {{"space", SQLite::sqliteValue(made.id)}});
             return made.id;
         },
         "missingDependencies"},
        {"no key pair",
         [&](DeviceKeys& self) {
             auto made = self.space(user);
             Database::SpaceKeyPairTable::deleteAllForSpaceID(made.id, *self.database);
             return made.id;
         },
         "invalidSpaceKeyPairGeneration"},
        {"a negative generation",
         [&](DeviceKeys& self) {
             auto made = self.space(user);
             self.database->write("UPDATE space_key_pairs SET generation=-1 WHERE space_id=:space;",
                                  {{"space", SQLite::sqliteValue(made.id)}});
             return made.id;
         },
         "invalidSpaceKeyPairGeneration"},
    };
    for (const auto& [label, prepare, expected] : cases) {
        SCOPED_TRACE(label);
        const auto spaceID = prepare(*this);
        const auto keysBefore = count("space_key_pairs");
        try {
            // The user's own device: a member of every space it made.
            RemoveDeviceFromSpaceWorkflow::run(user.device().id, spaceID, user, *database);
            ADD_FAILURE() << "no error";
        } catch (const RemoveDeviceFromSpaceWorkflowError& error) {
            EXPECT_EQ(error.caseName(), expected);
        }
        EXPECT_EQ(count("space_key_pairs"), keysBefore);
        EXPECT_EQ(count("outgoing_activities"), 0);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
