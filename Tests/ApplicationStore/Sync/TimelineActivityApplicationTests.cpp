#include "ApplicationStore/Sync/ActivityProcessor.hpp"

#include "ApplicationStore/Sync/ActivityTestSupport.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

    Models::RemoteSpace renamed{own.id, std::nullopt, 99, "Taken", "red", std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    Models::RemoteTimeline otherTimeline{timelineOf(own), 3, renamed, std::nullopt, std::nullopt};
    Models::RemoteItem remoteItem{Identifier::random(16), device().id, std::nullopt, std::nullopt, 1, now,
                                  std::nullopt};
    const Models::RemoteItemMembership remoteMembership{own.id, storedItem.id, 5, std::nullopt, now};
    const std::vector<std::pair<std::string, TimelineActivity::Type>> cases = {
        {"remove item", {TimelineActivity::RemoveItemFromSpace{storedItem.id, own.id}}},
        {"update space", {TimelineActivity::UpdateSpace{renamed}}},
        {"update timeline", {TimelineActivity::UpdateTimeline{otherTimeline}}},
        {"add item", {TimelineActivity::AddItemToSpace{remoteItem, own.id,
                                                       Models::RemoteItemMembership{own.id, remoteItem.id, 1,
                                                                                    std::nullopt, now},
                                                       Encryption::PublicBox::seal(Data(32, 3), ownKeys.publicKey),
                                                       ownKeys.id}}},
        {"key pair of another space",
         {TimelineActivity::AddItemToSpace{remoteItem, shared.id,
                                           Models::RemoteItemMembership{shared.id, remoteItem.id, 1, std::nullopt, now},
                                           Encryption::PublicBox::seal(Data(32, 3), ownKeys.publicKey), ownKeys.id}}},
        {"membership", {TimelineActivity::UpdateItemInSpaceMetadata{own.id, storedItem.id, remoteMembership,
                                                                    ownKeys.id}}},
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
    const Models::RemoteItemWithAttachments ticked{itemID, device().id, std::nullopt, 1, {remoteAttachment},
                                                   std::nullopt, now, std::nullopt};
    auto processor = makeProcessor();
    const auto activity = stored(timelineActivity(
        timelineOf(place), 1,
        TimelineActivity::Type{TimelineActivity::TickItem{ticked, Encryption::PublicBox::seal(itemKey, keys.publicKey),
                                                          place.id, keys.id}}));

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
