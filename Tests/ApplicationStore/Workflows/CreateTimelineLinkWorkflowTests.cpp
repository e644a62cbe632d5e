#include "ApplicationStore/Workflows/CreateTimelineLinkWorkflow.hpp"

#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/Symmetric.hpp"

#include <functional>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class CreateTimelineLink : public WorkflowFixture {};

TEST_F(CreateTimelineLink, SealsEveryGenerationForTheLinkAndItsKeyForTheNewest) {
    auto made = space(accountUser(), 2);
    const auto pairs = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database);
    ASSERT_EQ(pairs.size(), 3u);
    const auto timelineID = Database::TimelineTable::getIDForSpaceID(made.id, *database);

    auto link = CreateTimelineLinkWorkflow::run(made.id, *database);
    EXPECT_EQ(link.timelineID, timelineID);
    EXPECT_TRUE(link.isLocalOnly);
    EXPECT_TRUE(link.isJoined);
    EXPECT_EQ(link.uiVersion, 1);
    EXPECT_EQ(Database::TimelineLinkTable::getForID(link.id, *database), link);

    auto activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].event(), "create_timeline_link");
    EXPECT_EQ(activities[0].timelineID(), timelineID);
    const auto json = activities[0].json();
    EXPECT_EQ(member(json, "id"), JSON(link.id.base64URLEncodedString()));
    EXPECT_EQ(member(member(json, "symmetric_key"), "target_public_key_id"),
              JSON(pairs[0].id.base64URLEncodedString()));

    // The newest generation opens the symmetric key; the symmetric key opens the link's private key.
    auto symmetricKey = openedByPeer(base64URLDecodedOrEmpty(text(member(json, "symmetric_key"), "encrypted_data")),
                                     pairs[0].publicKey, pairs[0].privateKey);
    EXPECT_EQ(symmetricKey, base64URLEncodedString(link.symmetricKey));
    const auto* keyPair = json.find("keypair");
    ASSERT_NE(keyPair, nullptr);
    EXPECT_EQ(base64URLDecodedOrEmpty(text(*keyPair, "public_key")), link.keyPair.publicKey);
    EXPECT_EQ(Encryption::Symmetric::decrypt(base64URLDecodedOrEmpty(text(*keyPair, "encrypted_private_key")),
                                             link.symmetricKey),
              link.keyPair.privateKey);

    // Every generation, newest first, sealed for the link.
    const auto spaceKeys = member(json, "encrypted_space_private_keys");
    const auto* keys = spaceKeys.arrayValue();
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->size(), 3u);
    for (std::size_t index = 0; index < keys->size(); ++index) {
        const auto& entry = (*keys)[index];
        EXPECT_EQ(member(entry, "public_key_id"), JSON(pairs[index].id.base64URLEncodedString()));
        EXPECT_EQ(openedByPeer(base64URLDecodedOrEmpty(text(entry, "encrypted_data")), link.keyPair.publicKey,
                               link.keyPair.privateKey),
                  base64URLEncodedString(pairs[index].privateKey));
    }
}

TEST_F(CreateTimelineLink, AMissingDependencyThrowsAndLeavesNoLinkAndNoActivity) {
    struct Case {
        const char* label;
        std::function<Identifier(CreateTimelineLink&)> prepare;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"no space", [](CreateTimelineLink&) { return Identifier::random(16); }, "missingDependencies"},
        {"no timeline",
         [](CreateTimelineLink& self) {
             auto made = self.space(deviceUser());
             self.database->write("DELETE FROM timelines WHERE space_id=:space;",
                                  {{"space", SQLite::sqliteValue(made.id)}});
             return made.id;
         },
         "missingDependencies"},
        {"no key pair",
         [](CreateTimelineLink& self) {
             auto made = self.space(deviceUser());
             Database::SpaceKeyPairTable::deleteAllForSpaceID(made.id, *self.database);
             return made.id;
         },
         "spaceHasZeroKeys"},
    };
    for (const auto& [label, prepare, expected] : cases) {
        SCOPED_TRACE(label);
        auto spaceID = prepare(*this);
        try {
            CreateTimelineLinkWorkflow::run(spaceID, *database);
            ADD_FAILURE() << "no error";
        } catch (const CreateTimelineLinkWorkflowError& error) {
            EXPECT_EQ(error.caseName(), expected);
        }
        EXPECT_EQ(count("timeline_links"), 0);
        EXPECT_EQ(count("outgoing_activities"), 0);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
