#include "ApplicationStore/Sync/ActivityProcessor.hpp"

#include "ApplicationStore/Sync/ActivityTestSupport.hpp"
#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentFileTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::TimelineActivity;

Data bytes(const JSON& json) {
    const auto text = json.encode();
    return Data(text.begin(), text.end());
}

class TimelineActivityApplicationTest : public ActivityFixture {
public:
    Models::SpaceKeyPair keyPairOf(const Models::Space& space) {
        return Database::SpaceKeyPairTable::getAllForSpaceID(space.id, *database).front();
    }

    // A file attachment of the item as the server sends it, sealed with its own key.
    Models::RemoteAttachment fileAttachment(const Data& itemKey, const Identifier& itemID, const Identifier& id,
                                            const Data& attachmentKey, const std::string& name,
                                            std::int64_t generation) const {
        return Models::RemoteAttachment{
            .id = id,
            .itemID = itemID,
            .createdByDeviceID = device().id,
            .createdByAccountID = std::nullopt,
            .parentID = std::nullopt,
            .generation = generation,
            .encryptedKey = Encryption::Symmetric::encrypt(attachmentKey, itemKey),
            .metadata = JSON::decode(R"({"version":2,"type":"file"})"),
            .encryptedMetadata = Encryption::Symmetric::encrypt(
                bytes(Models::AttachmentEncryptedMetadata::file(name).toJSON()), attachmentKey),
            .file = Models::RemoteAttachmentFile{.attachmentID = id,
                                                 .mime = "application/pdf",
                                                 .size = 1000,
                                                 .state = "complete",
                                                 .chunkCount = 1,
                                                 .maxChunkSize = 1000,
                                                 .streamHeader = Data(24, 7),
                                                 .updatedAt = now},
            .insertedAt = now,
            .updatedAt = now,
            .deletedAt = std::nullopt,
            .links = {}};
    }

    // Applies the activity as a chunk would: inside one write transaction.
    std::vector<FollowUpAction> apply(const ActivityProcessor& processor, const TimelineActivity& activity,
                                      const Models::CurrentUser& user) {
        return database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            return processor.applyTimelineActivity(activity, user, transaction);
        });
    }

    std::optional<Models::Attachment> attachment(const Identifier& id) {
        return Database::AttachmentTable::getForID(id, *database);
    }
};

// A member of one shared timeline must not reach the user's other spaces through it.
TEST_F(TimelineActivityApplicationTest, ActivitiesNamingAnotherSpaceAreSkipped) {
    const auto user = deviceUser();
    const auto own = space(user, 0, "Mine");
    const auto shared = space(user, 0, "Shared");
    const auto sharedTimeline = timelineOf(shared);
    const auto ownKeys = keyPairOf(own);
    const auto storedItem = item();
    Database::SpaceTable::addItemsWithIDs({storedItem.id}, own.id, std::nullopt, *database);
    const auto membershipBefore = Database::ItemMembershipTable::getForSpaceID(own.id, storedItem.id, *database);
    ASSERT_TRUE(membershipBefore);

    Models::RemoteSpace renamed{own.id,       std::nullopt, 99,           "Taken",      "red",
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    Models::RemoteTimeline otherTimeline{timelineOf(own), 3, renamed, std::nullopt, std::nullopt};
    Models::RemoteItem remoteItem{
        Identifier::random(16), device().id, std::nullopt, std::nullopt, 1, now, std::nullopt};
    const Models::RemoteItemMembership remoteMembership{own.id, storedItem.id, 5, std::nullopt, now};
    const std::vector<std::pair<std::string, TimelineActivity::Type>> cases = {
        {"remove item", {TimelineActivity::RemoveItemFromSpace{storedItem.id, own.id}}},
        {"update space", {TimelineActivity::UpdateSpace{renamed}}},
        {"update timeline", {TimelineActivity::UpdateTimeline{otherTimeline}}},
        {"add item",
         {TimelineActivity::AddItemToSpace{remoteItem, own.id,
                                           Models::RemoteItemMembership{own.id, remoteItem.id, 1, std::nullopt, now},
                                           Encryption::PublicBox::seal(Data(32, 3), ownKeys.publicKey), ownKeys.id}}},
        {"key pair of another space",
         {TimelineActivity::AddItemToSpace{remoteItem, shared.id,
                                           Models::RemoteItemMembership{shared.id, remoteItem.id, 1, std::nullopt, now},
                                           Encryption::PublicBox::seal(Data(32, 3), ownKeys.publicKey), ownKeys.id}}},
        {"membership",
         {TimelineActivity::UpdateItemInSpaceMetadata{own.id, storedItem.id, remoteMembership, ownKeys.id}}},
    };
    auto processor = makeProcessor();
    std::int64_t offset = 0;
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        LogCapture logs;
        const auto activity = stored(timelineActivity(sharedTimeline, ++offset, type));
        EXPECT_TRUE(apply(*processor, activity, user).empty());
        EXPECT_TRUE(isProcessed(activity.id)) << "skipped for good";
        EXPECT_TRUE(logs.contains("skipping activity outside its timeline"));
    }
    const auto ownAfter = Database::SpaceTable::getForID(own.id, *database);
    EXPECT_EQ(ownAfter->name, "Mine");
    EXPECT_EQ(Database::ItemMembershipTable::getForSpaceID(own.id, storedItem.id, *database), membershipBefore);
    EXPECT_FALSE(Database::ItemTable::getForID(remoteItem.id, *database));
    EXPECT_TRUE(recorded().removedItems.empty());
}

TEST_F(TimelineActivityApplicationTest, RemoveItemFromItsOwnSpaceApplies) {
    const auto user = deviceUser();
    const auto place = space(user);
    const auto storedItem = item();
    Database::SpaceTable::addItemsWithIDs({storedItem.id}, place.id, std::nullopt, *database);
    auto processor = makeProcessor();
    const auto activity = stored(timelineActivity(
        timelineOf(place), 1, TimelineActivity::Type{TimelineActivity::RemoveItemFromSpace{storedItem.id, place.id}}));

    const auto actions = apply(*processor, activity, user);

    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FollowUpAction::RemoveItemFromSpace>(actions.front().value));
    EXPECT_TRUE(isProcessed(activity.id));
    EXPECT_FALSE(Database::ItemMembershipTable::getForSpaceID(place.id, storedItem.id, *database));
}

// A ticked item's new file attachment is stored with the server's file before its download is queued.
TEST_F(TimelineActivityApplicationTest, TickedItemWithANewFileAttachmentStoresItAndQueuesItsDownload) {
    const auto user = deviceUser();
    const auto place = space(user);
    const auto keys = keyPairOf(place);
    const auto itemKey = Encryption::Symmetric::makeKey();
    const auto itemID = Identifier::random(16);
    const auto attachmentID = Identifier::random(16);
    const auto remoteAttachment =
        fileAttachment(itemKey, itemID, attachmentID, Encryption::Symmetric::makeKey(), "scan.pdf", 1);
    const Models::RemoteItemWithAttachments ticked{itemID,       device().id, std::nullopt, 1, {remoteAttachment},
                                                   std::nullopt, now,         std::nullopt};
    auto processor = makeProcessor();
    const auto activity =
        stored(timelineActivity(timelineOf(place), 1,
                                TimelineActivity::Type{TimelineActivity::TickItem{
                                    ticked, Encryption::PublicBox::seal(itemKey, keys.publicKey), place.id, keys.id}}));

    apply(*processor, activity, user);

    EXPECT_TRUE(isProcessed(activity.id));
    ASSERT_TRUE(Database::ItemTable::getForID(itemID, *database));
    const auto ids = Database::SpaceTable::getItemIDsForID(place.id, *database);
    EXPECT_NE(std::find(ids.begin(), ids.end(), itemID), ids.end());
    const auto storedAttachment = attachment(attachmentID);
    ASSERT_TRUE(storedAttachment);
    ASSERT_TRUE(storedAttachment->file);
    EXPECT_EQ(storedAttachment->file->id, attachmentID) << "the server's file identity";
    EXPECT_EQ(storedAttachment->encryptedMetadata.text("name"), "scan.pdf");
    const auto download = Database::AttachmentFileNeedingDownloadTable::getForID(attachmentID, *database);
    EXPECT_TRUE(download);
}

}  // namespace
}  // namespace quoril::ApplicationStore

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::TimelineActivity;

class AttachmentActivityTest : public TimelineActivityApplicationTest {
public:
    void SetUp() override {
        place.emplace(space(user));
        storedItem.emplace(item());
        processor = makeProcessor();
    }

    TimelineActivity update(const std::string& name, std::int64_t generation, std::string state = "complete") {
        auto remote = fileAttachment(storedItem->key, storedItem->id, attachmentID, attachmentKey, name, generation);
        remote.file->state = std::move(state);
        return stored(timelineActivity(
            timelineOf(*place), ++offset,
            TimelineActivity::Type{TimelineActivity::UpdateAttachment{remote, device().id, std::nullopt}}));
    }

    TimelineActivity create(const std::string& name, std::string state = "complete") {
        auto remote = fileAttachment(storedItem->key, storedItem->id, attachmentID, attachmentKey, name, 1);
        remote.file->state = std::move(state);
        return stored(timelineActivity(timelineOf(*place), ++offset,
                                       TimelineActivity::Type{TimelineActivity::CreateAttachment{remote}}));
    }

    std::filesystem::path localFile(const std::string& name) const {
        return FileSystem(directory.path())
            .urlForAttachment(attachmentID.base64URLEncodedString(), storedItem->id.base64URLEncodedString(), name)
            .path();
    }

    // Puts the downloaded file on this device under its name.
    void download(const std::string& name) {
        const FileSystem files(directory.path());
        files.createDirectoryForAttachment(attachmentID.base64URLEncodedString(),
                                           storedItem->id.base64URLEncodedString());
        std::ofstream(localFile(name)) << "content";
        const auto url = files.urlForAttachment(attachmentID.base64URLEncodedString(),
                                                storedItem->id.base64URLEncodedString(), name);
        Database::AttachmentFileTable::update(files.relativePath(url), attachmentID, *database);
    }

    std::string storedName() { return attachment(attachmentID)->encryptedMetadata.text("name").value_or(""); }

    Models::CurrentUser user = deviceUser();
    std::optional<Models::Space> place;
    std::optional<Models::Item> storedItem;
    std::shared_ptr<ActivityProcessor> processor;
    Identifier attachmentID = Identifier::random(16);
    Data attachmentKey = Encryption::Symmetric::makeKey();
    std::int64_t offset = 0;
};

TEST_F(AttachmentActivityTest, NewAttachmentIsStoredWithTheServersStateAsItsCompareBase) {
    const auto activity = create("a.pdf");
    const auto actions = apply(*processor, activity, user);

    EXPECT_TRUE(isProcessed(activity.id));
    const auto stored = attachment(attachmentID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->key, attachmentKey);
    EXPECT_EQ(stored->uploadEncodingState, Models::Attachment::UploadEncodingState::finished);
    EXPECT_FALSE(stored->hasLocalChanges());
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(actions.size(), 4u);
}

TEST_F(AttachmentActivityTest, FileCompletionIsReportedOnlyOnItsTransition) {
    const struct {
        std::string before;
        std::string after;
        bool reported;
    } cases[] = {{"incomplete", "complete", true}, {"cancelled", "complete", true}, {"complete", "complete", false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.before + " to " + test.after);
        attachmentID = Identifier::random(16);
        const auto completedBefore = recorded().completedFiles.size();
        apply(*processor, create("a.pdf", test.before), user);
        apply(*processor, update("a.pdf", 2, test.after), user);
        const auto completed = recorded().completedFiles;
        ASSERT_EQ(completed.size(), completedBefore + (test.reported ? 1 : 0));
        if (test.reported) {
            EXPECT_EQ(completed.back(), attachmentID);
        }
    }
}

TEST_F(AttachmentActivityTest, RenamedFileMovesTheLocalCopyOnce) {
    apply(*processor, create("a.pdf"), user);
    download("a.pdf");

    const auto renamed = update("b.pdf", 2);
    apply(*processor, renamed, user);

    EXPECT_TRUE(isProcessed(renamed.id));
    EXPECT_FALSE(std::filesystem::exists(localFile("a.pdf")));
    EXPECT_TRUE(std::filesystem::exists(localFile("b.pdf")));
    EXPECT_EQ(storedName(), "b.pdf");
    EXPECT_NE(attachment(attachmentID)->file->relativePath.value_or("").find("b.pdf"), std::string::npos);

    // A retry after a rolled-back attempt finds the file already at its new place.
    std::filesystem::rename(localFile("b.pdf"), localFile("c.pdf"));
    const auto retried = update("c.pdf", 3);
    apply(*processor, retried, user);
    EXPECT_TRUE(isProcessed(retried.id));
    EXPECT_TRUE(std::filesystem::exists(localFile("c.pdf")));
    EXPECT_EQ(storedName(), "c.pdf");

    // A server version that is not newer leaves the name and the file alone.
    const auto replayed = update("b.pdf", 3);
    apply(*processor, replayed, user);
    EXPECT_TRUE(std::filesystem::exists(localFile("c.pdf")));
    EXPECT_EQ(storedName(), "c.pdf");
}

TEST_F(AttachmentActivityTest, UnsafeOrOverlongNameKeepsTheLocalNameAndSendsItBack) {
    apply(*processor, create("a.pdf"), user);
    download("a.pdf");
    std::int64_t generation = 1;
    for (const std::string& name : {std::string("../../escape.pdf"), std::string(".."), std::string(300, 'n')}) {
        SCOPED_TRACE(name.substr(0, 20));
        database->write("DELETE FROM outgoing_activities;");
        const auto activity = update(name, ++generation);
        apply(*processor, activity, user);

        EXPECT_TRUE(isProcessed(activity.id));
        EXPECT_TRUE(std::filesystem::exists(localFile("a.pdf")));
        EXPECT_EQ(storedName(), "a.pdf");
        const auto sent = queued();
        ASSERT_EQ(sent.size(), 1u) << "the local name goes back to the server";
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::TimelineActivity;

// Work for this device's models is taken only from documents that this user wrote last: anyone in a shared space
// can address a turn to this device.
TEST_F(TimelineActivityApplicationTest, RemoteTurnIsQueuedOnlyFromTheUsersOwnDocuments) {
    const auto user = accountUser();
    const auto other = Identifier::random(16);
    struct Case {
        std::string name;
        std::optional<Identifier> updatedByAccount;
        Identifier addressedTo;
        std::int64_t queued;
    };
    const std::vector<Case> cases = {
        {"own account", user.account()->id, user.device().id, 1},
        {"another account", other, user.device().id, 0},
        {"no account named", std::nullopt, user.device().id, 0},
        {"another device addressed", user.account()->id, Identifier::random(16), 0},
    };
    const auto place = space(user);
    auto processor = makeProcessor();
    std::int64_t offset = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto storedItem = item();
        const auto turn = JSON::decode(
            R"({"date":"2023-11-14T22:13:20.123456Z","id":"dHVybi0x","outputs":[],"provider":{"device_id":")" +
            test.addressedTo.base64URLEncodedString() +
            R"(","provider":{"model":"m","type":"local"},"type":"remote"},"system_prompt":"DEFAULT_SYSTEM_PROMPT",)"
            R"("type":"turn","user_input":{"content":"Hello","type":"user_input","user":{"id":"YWNjb3VudA",)"
            R"("type":"account"}},"state":{"type":"pending"}})");
        const auto document = Models::SmartDocument::fromJSON(JSON::dictionary({{"messages", JSON::array({turn})}}));
        const auto attachmentKey = Encryption::Symmetric::makeKey();
        auto remote = fileAttachment(storedItem.key, storedItem.id, Identifier::random(16), attachmentKey, "x", 1);
        remote.file.reset();
        remote.metadata = JSON::decode(R"({"version":2,"type":"smart_document"})");
        remote.encryptedMetadata = Encryption::Symmetric::encrypt(
            bytes(Models::AttachmentEncryptedMetadata::smartDocument(document).toJSON()), attachmentKey);
        const auto activity = stored(timelineActivity(timelineOf(place), ++offset,
                                                      TimelineActivity::Type{TimelineActivity::UpdateAttachment{
                                                          remote, user.device().id, test.updatedByAccount}}));

        const auto actions = apply(*processor, activity, user);
        processor->runFollowUpActions(actions, user, *database);

        EXPECT_TRUE(isProcessed(activity.id));
        const auto queuedWork =
            Database::SmartDocumentNeedingRemoteProcessingTable::getForAttachmentID(remote.id, *database);
        EXPECT_EQ(queuedWork ? 1 : 0, test.queued);
        if (queuedWork) {
            EXPECT_EQ(queuedWork->targetDeviceID, user.device().id);
            EXPECT_EQ(queuedWork->itemID, storedItem.id);
        }
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::TimelineActivity;

// What another member's device made (an item key sealed for the space, the item's metadata in a secret box), as
// an independent implementation (libsodium-wrappers) makes it: itemKey, sealedItemKey, encryptedMetadata.
std::vector<Data> sealedByPeer(const Data& spacePublicKey, const std::string& metadata) {
#ifdef QUORIL_NODE
    const std::string command = "NODE_PATH='" QUORIL_NODE_PATH "' '" QUORIL_NODE "' '" QUORIL_TEST_DATA
                                "/../Sync/ItemSealingPeer.cjs' '" +
                                base64URLEncodedString(spacePublicKey) + "' '" + metadata + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return {};
    std::string output;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, read);
    if (::pclose(pipe.release()) != 0) return {};
    std::vector<Data> parts;
    std::istringstream words(output);
    for (std::string word; words >> word;) parts.push_back(base64URLDecodedOrEmpty(word));
    return parts;
#else
    static_cast<void>(spacePublicKey);
    static_cast<void>(metadata);
    ADD_FAILURE() << "node is needed for the peer tests (scripts/bootstrap installs it)";
    return {};
#endif
}

TEST_F(TimelineActivityApplicationTest, ItemAddedByAnIndependentPeerOpensWithTheSpaceKeys) {
    const auto user = deviceUser();
    const auto place = space(user);
    const auto keys = keyPairOf(place);
    const auto parts = sealedByPeer(keys.publicKey, R"({"version":1,"thumbnail_quality":2})");
    ASSERT_EQ(parts.size(), 3u);
    const Models::RemoteItem remoteItem{
        Identifier::random(16), Identifier::random(16), std::nullopt, parts[2], 1, now, std::nullopt};
    auto processor = makeProcessor();
    const auto activity = stored(timelineActivity(
        timelineOf(place), 1,
        TimelineActivity::Type{TimelineActivity::AddItemToSpace{
            remoteItem, place.id, Models::RemoteItemMembership{place.id, remoteItem.id, 1, std::nullopt, now}, parts[1],
            keys.id}}));

    apply(*processor, activity, user);

    EXPECT_TRUE(isProcessed(activity.id));
    const auto storedItem = Database::ItemTable::getForID(remoteItem.id, *database);
    ASSERT_TRUE(storedItem);
    EXPECT_EQ(storedItem->key, parts[0]);
    EXPECT_EQ(storedItem->encryptedMetadata.thumbnailQuality(), 2);
    EXPECT_TRUE(Database::ItemMembershipTable::getForSpaceID(place.id, remoteItem.id, *database));
}

}  // namespace
}  // namespace quoril::ApplicationStore

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Models::TimelineActivity;

TEST_F(TimelineActivityApplicationTest, MembersJoinLeaveAndAreRemovedWithTheirLastSharedTimeline) {
    const auto user = deviceUser();
    const auto first = space(user, 0, "First");
    const auto second = space(user, 0, "Second");
    const Models::RemoteAccount member{Identifier::random(16),
                                       "Grace",
                                       JSON::decode(R"({"version":1})"),
                                       Encryption::PublicBox::makeKeyPair().publicKey,
                                       Encryption::PublicSignature::makeKeyPair().publicKey,
                                       now,
                                       1};
    auto processor = makeProcessor();
    std::int64_t offset = 0;
    const auto run = [&](const Models::Space& place, TimelineActivity::Type type) {
        const auto activity = stored(timelineActivity(timelineOf(place), ++offset, std::move(type)));
        apply(*processor, activity, user);
        EXPECT_TRUE(isProcessed(activity.id));
    };
    const auto members = [&](const Models::Space& place) {
        return Database::SpaceTable::getAccountIDsForID(place.id, *database);
    };
    const auto stored = [&] { return Database::AccountTable::getForID(member.id, *database).has_value(); };

    run(first, {TimelineActivity::AddAccount{member}});
    run(second, {TimelineActivity::AddAccount{member}});
    EXPECT_EQ(members(first), std::vector<Identifier>{member.id});
    EXPECT_EQ(members(second), std::vector<Identifier>{member.id});

    run(first, {TimelineActivity::AccountLeftTimeline{member.id}});
    EXPECT_TRUE(members(first).empty());
    EXPECT_TRUE(stored()) << "leaving keeps the record";

    run(second, {TimelineActivity::RemoveAccount{
                    member.id, Models::RemotePublicKey{Identifier::random(16), second.id, Data(32, 4), 1}}});
    EXPECT_TRUE(members(second).empty());
    EXPECT_FALSE(stored()) << "no timeline is shared any more";
}

TEST_F(TimelineActivityApplicationTest, AttachmentWaitsForItsItemAndTimelineUpdatesOnlyServerFields) {
    const auto user = deviceUser();
    const auto place = space(user);
    auto processor = makeProcessor();
    Models::RemoteSpace remoteSpace{place.id,     std::nullopt, 9,           "Trip", "blue", std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt};
    const auto timelineID = timelineOf(place);

    const auto missingAttachmentItem = fileAttachment(Encryption::Symmetric::makeKey(), Identifier::random(16),
                                                      Identifier::random(16), Encryption::Symmetric::makeKey(), "a", 1);
    const auto waiting = stored(timelineActivity(
        timelineID, 1, TimelineActivity::Type{TimelineActivity::CreateAttachment{missingAttachmentItem}}));
    EXPECT_EQ(apply(*processor, waiting, user).size(), 4u) << "follow-up actions even while the item is missing";
    EXPECT_FALSE(isProcessed(waiting.id));

    const auto deletion = stored(timelineActivity(
        timelineID, 2, TimelineActivity::Type{TimelineActivity::DeleteAttachment{Identifier::random(16)}}));
    EXPECT_TRUE(apply(*processor, deletion, user).empty());
    EXPECT_TRUE(isProcessed(deletion.id));

    Models::RemoteTimeline updated{timelineID, 42, remoteSpace, std::nullopt, std::nullopt};
    const auto timelineUpdate =
        stored(timelineActivity(timelineID, 3, TimelineActivity::Type{TimelineActivity::UpdateTimeline{updated}}));
    apply(*processor, timelineUpdate, user);
    EXPECT_TRUE(isProcessed(timelineUpdate.id));
    const auto storedTimeline = Database::TimelineTable::getForID(timelineID, *database);
    EXPECT_EQ(storedTimeline->activityOffset, 42);
    EXPECT_TRUE(storedTimeline->isLocalOnly) << "kept as stored";
}

}  // namespace
}  // namespace quoril::ApplicationStore
