#include "ApplicationStore/Workflows/DeviceKeyWorkflows.hpp"

#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicSignature.hpp"

#include <functional>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class DeviceKeys : public WorkflowFixture {};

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
