#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"

#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class CreateSpace : public WorkflowFixture {};

Data dataOf(const JSON& json, std::string_view object, std::string_view key) {
    return base64URLDecodedOrEmpty(text(member(json, object), key));
}

TEST_F(CreateSpace, StoresTheSpaceWithItsFirstKeyAndQueuesCreateTimelineForTheDevice) {
    struct Case {
        const char* label;
        Models::CurrentUser user;
    };
    for (const auto& [label, user] : {Case{"device", deviceUser()}, Case{"account", accountUser()}}) {
        SCOPED_TRACE(label);
        database->write("DELETE FROM outgoing_activities;");
        const auto id = Identifier::random(16);
        auto space = CreateSpaceWorkflow::createLocally(id, "Trip", Models::Space::Theme::purple(), user, *database);

        auto stored = Database::SpaceTable::getForID(id, *database);
        ASSERT_TRUE(stored);
        // The stored date keeps whole microseconds.
        ASSERT_TRUE(stored->localViewedAt && space.localViewedAt);
        EXPECT_LT(std::chrono::abs(*stored->localViewedAt - *space.localViewedAt), std::chrono::microseconds(1));
        auto comparable = *stored;
        comparable.localViewedAt = space.localViewedAt;
        EXPECT_EQ(comparable, space);
        EXPECT_EQ(space.generation, 0);
        EXPECT_EQ(space.uiVersion, 1);
        EXPECT_FALSE(space.isAccountSpace);
        EXPECT_EQ(space.metadata, Models::SpaceMetadata::empty());

        auto timeline = Database::TimelineTable::getForSpaceID(id, *database);
        ASSERT_TRUE(timeline);
        EXPECT_TRUE(timeline->isLocalOnly);
        EXPECT_TRUE(timeline->isJoined);
        EXPECT_FALSE(timeline->isAccountTimeline);
        EXPECT_EQ(timeline->activityOffset, 0);
        auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(id, *database);
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].generation, 0);

        if (user.account()) {
            EXPECT_EQ(timeline->ownerID, user.account()->id);
            EXPECT_EQ(Database::SpaceTable::getAccountIDsForID(id, *database), std::vector{user.account()->id});
            EXPECT_TRUE(Database::SpaceTable::getDeviceIDsForID(id, *database).empty());
        } else {
            EXPECT_FALSE(timeline->ownerID);
            EXPECT_EQ(Database::SpaceTable::getDeviceIDsForID(id, *database), std::vector{user.device().id});
            EXPECT_TRUE(Database::SpaceTable::getAccountIDsForID(id, *database).empty());
        }

        auto activities = queued();
        ASSERT_EQ(activities.size(), 1u);
        const auto& activity = activities[0];
        EXPECT_EQ(activity.event(), "create_timeline");
        EXPECT_EQ(activity.deviceID(), user.device().id);
        EXPECT_EQ(activity.attemptCount(), 0);
        EXPECT_FALSE(activity.isFailed());
        auto json = activity.json();
        EXPECT_EQ(member(member(json, "timeline"), "id"), JSON(timeline->id.base64URLEncodedString()));
        EXPECT_EQ(member(member(json, "space"), "id"), JSON(id.base64URLEncodedString()));
        EXPECT_EQ(member(member(json, "space"), "name"), JSON("Trip"));
        EXPECT_EQ(member(member(json, "space"), "theme"), JSON("purple.2"));
        EXPECT_EQ(member(member(json, "public_key"), "id"), JSON(pairs[0].id.base64URLEncodedString()));
        EXPECT_EQ(member(member(json, "public_key"), "generation"), JSON(std::int64_t(0)));
        EXPECT_EQ(dataOf(json, "public_key", "data"), pairs[0].publicKey);
        EXPECT_EQ(member(member(json, "encrypted_private_key"), "public_key_id"),
                  JSON(pairs[0].id.base64URLEncodedString()));

        // The independent peer opens the private key with the user's sealing key and the metadata with the
        // space's new key.
        const auto& sealing = user.sealingKeyPair();
        EXPECT_EQ(openedByPeer(dataOf(json, "encrypted_private_key", "encrypted_data"), sealing.publicKey,
                               sealing.privateKey),
                  base64URLEncodedString(pairs[0].privateKey));
        auto metadata =
            openedByPeer(dataOf(json, "space", "encrypted_metadata"), pairs[0].publicKey, pairs[0].privateKey);
        ASSERT_TRUE(metadata);
        auto text = base64URLDecodedOrEmpty(*metadata);
        EXPECT_EQ(JSON::decode(std::string(text.begin(), text.end())),
                  Models::SpaceEncryptedMetadata::empty().toJSON());
    }
}

TEST_F(CreateSpace, AFailedWriteLeavesNoRowAndNoActivity) {
    auto existing = space(deviceUser());
    // The same identifier again: the space row is refused after the timeline and key were written.
    EXPECT_ANY_THROW(CreateSpaceWorkflow::createLocally(existing.id, "Again", Models::Space::Theme::blue(),
                                                        deviceUser(), *database));
    EXPECT_EQ(count("spaces"), 1);
    EXPECT_EQ(count("timelines"), 1);
    EXPECT_EQ(count("space_key_pairs"), 1);
    EXPECT_EQ(count("outgoing_activities"), 0);
}

}  // namespace
}  // namespace quoril::ApplicationStore
