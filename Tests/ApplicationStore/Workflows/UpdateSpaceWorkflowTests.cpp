#include "ApplicationStore/Workflows/UpdateSpaceWorkflow.hpp"

#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Async/MainLoop.hpp"

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class UpdateSpace : public WorkflowFixture {
public:
    Models::Space stored(const Identifier& id) { return *Database::SpaceTable::getForID(id, *database); }
};

TEST_F(UpdateSpace, EachChangeIsWrittenAndAnnouncedOnceWithTheNewestUpdateOnly) {
    auto made = space(deviceUser(), 1);
    const auto target = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database).front();

    MainLoop::runUntilComplete(UpdateSpaceWorkflow::update(true, 2, made.id, database));
    EXPECT_TRUE(stored(made.id).isLocked());
    EXPECT_EQ(stored(made.id).uiVersion, 2);
    auto activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].event(), "update_space");
    EXPECT_EQ(member(member(activities[0].json(), "metadata"), "is_locked"), JSON(true));
    EXPECT_EQ(activities[0].json().find("encrypted_metadata"), nullptr);

    // Two renames: the second supersedes the queued first (and the lock before it, of the same space).
    MainLoop::runUntilComplete(UpdateSpaceWorkflow::update(std::string("Beach"), 3, made.id, database));
    MainLoop::runUntilComplete(UpdateSpaceWorkflow::update(std::string("Coast"), 4, made.id, database));
    activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(member(activities[0].json(), "name"), JSON("Coast"));
    EXPECT_EQ(stored(made.id).name, "Coast");

    // The same name again: nothing queued, only the higher UI version written; a lower one changes nothing.
    database->write("DELETE FROM outgoing_activities;");
    MainLoop::runUntilComplete(UpdateSpaceWorkflow::update(std::string("Coast"), 9, made.id, database));
    MainLoop::runUntilComplete(UpdateSpaceWorkflow::update(std::string("Coast"), 5, made.id, database));
    EXPECT_EQ(stored(made.id).uiVersion, 9);
    EXPECT_EQ(count("outgoing_activities"), 0);

    // The theme is the space's at once, and sent.
    MainLoop::runUntilComplete(UpdateSpaceWorkflow::update(Models::Space::Theme::green(), 10, made.id, database));
    EXPECT_EQ(stored(made.id).theme, Models::Space::Theme::green());
    EXPECT_EQ(member(queued().at(0).json(), "theme"), JSON("green.2"));

    // Encrypted metadata travels sealed for the newest generation.
    database->write("DELETE FROM outgoing_activities;");
    const auto secret = Models::SpaceEncryptedMetadata::fromJSON(JSON::decode(R"({"version": 1, "note": "hidden"})"));
    MainLoop::runUntilComplete(UpdateSpaceWorkflow::update(secret, 11, made.id, database));
    EXPECT_EQ(stored(made.id).encryptedMetadata, secret);
    auto opened = openedByPeer(base64URLDecodedOrEmpty(text(queued().at(0).json(), "encrypted_metadata")),
                               target.publicKey, target.privateKey);
    ASSERT_TRUE(opened);
    const auto bytes = base64URLDecodedOrEmpty(*opened);
    EXPECT_EQ(JSON::decode(std::string(bytes.begin(), bytes.end())), secret.toJSON());
}

TEST_F(UpdateSpace, AMissingDependencyChangesNothing) {
    auto made = space(deviceUser());
    Database::SpaceKeyPairTable::deleteAllForSpaceID(made.id, *database);
    const auto before = stored(made.id);
    const auto secret = Models::SpaceEncryptedMetadata::fromJSON(JSON::decode(R"({"version": 1, "note": "hidden"})"));
    const auto outcome = [](Task<void> run) {
        try {
            MainLoop::runUntilComplete(std::move(run));
            return std::string("ok");
        } catch (const UpdateSpaceWorkflowError& error) {
            return error.caseName();
        }
    };
    EXPECT_EQ(outcome(UpdateSpaceWorkflow::update(secret, 5, made.id, database)), "missingSpaceKeyPair");
    EXPECT_EQ(outcome(UpdateSpaceWorkflow::update(std::string("Other"), 5, Identifier::random(16), database)),
              "missingDependencies");
    database->write("DELETE FROM timelines WHERE space_id=:space;", {{"space", SQLite::sqliteValue(made.id)}});
    EXPECT_EQ(outcome(UpdateSpaceWorkflow::update(std::string("Other"), 5, made.id, database)), "missingDependencies");
    EXPECT_EQ(stored(made.id), before);
    EXPECT_EQ(count("outgoing_activities"), 0);
}

}  // namespace
}  // namespace quoril::ApplicationStore
