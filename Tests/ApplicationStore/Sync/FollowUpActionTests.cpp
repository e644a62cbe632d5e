#include "ApplicationStore/Sync/ActivityProcessor.hpp"

#include "ApplicationStore/Sync/ActivityTestSupport.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using Kind = Models::AttachmentNeedingProcessing::Kind;
using Database::AttachmentNeedingProcessingTable;

class FollowUpActionTest : public ActivityFixture {
public:
    Models::Item itemWithThumbnailQuality(std::int64_t quality) {
        auto made = item();
        made.encryptedMetadata = Models::ItemEncryptedMetadata::fromJSON(
            JSON::decode(R"({"version":1,"thumbnail_quality":)" + std::to_string(quality) + "}"));
        Database::ItemTable::update(made.encryptedMetadata, made.uiVersion, made.id, *database);
        return made;
    }

    // A stored link attachment of the item, in the server's form.
    Models::RemoteAttachment remoteOf(const Models::Item& owner) {
        const auto id = Identifier::random(16);
        Database::AttachmentTable::upsert(
            Models::Attachment{
                .id = id,
                .itemID = owner.id,
                .createdByDeviceID = device().id,
                .createdByAccountID = std::nullopt,
                .lastUpdatedByDeviceID = std::nullopt,
                .lastUpdatedByAccountID = std::nullopt,
                .parentID = std::nullopt,
                .generation = 1,
                .key = Encryption::Symmetric::makeKey(),
                .metadata = Models::AttachmentMetadata(JSON::decode(R"({"version":2,"type":"link"})")),
                .encryptedMetadata = Models::AttachmentEncryptedMetadata::link(
                    *URL::fromString("https://example.com/a"), "example.com", std::nullopt, std::nullopt),
                .uploadEncodingState = Models::Attachment::UploadEncodingState::finished,
                .createdAt = now,
                .updatedAt = now,
                .localViewedAt = std::nullopt,
                .needsPeriodicUpdate = false,
                .file = std::nullopt,
                .compareBase = std::nullopt,
                .uiVersion = 1,
                .links = {}},
            *database);
        return Models::RemoteAttachment{.id = id,
                                        .itemID = owner.id,
                                        .createdByDeviceID = device().id,
                                        .createdByAccountID = std::nullopt,
                                        .parentID = std::nullopt,
                                        .generation = 1,
                                        .encryptedKey = Data(40, 1),
                                        .metadata = JSON::decode(R"({"version":2,"type":"file"})"),
                                        .encryptedMetadata = Data(40, 2),
                                        .file = std::nullopt,
                                        .insertedAt = now,
                                        .updatedAt = now,
                                        .deletedAt = std::nullopt,
                                        .links = {}};
    }

    bool isQueued(const Identifier& id, Kind kind) {
        return AttachmentNeedingProcessingTable::getForID(id, kind, *database).has_value();
    }
};

TEST_F(FollowUpActionTest, ProcessAttachmentQueuesByTheItemsThumbnailQuality) {
    auto processor = makeProcessor();
    for (const auto& [quality, thumbnail] : {std::pair{0, true}, std::pair{2, false}}) {
        SCOPED_TRACE(quality);
        const auto remote = remoteOf(itemWithThumbnailQuality(quality));
        processor->runFollowUpActions({FollowUpAction{FollowUpAction::ProcessAttachment{remote}}}, deviceUser(),
                                      *database);
        EXPECT_EQ(isQueued(remote.id, Kind::thumbnail), thumbnail);
        EXPECT_TRUE(isQueued(remote.id, Kind::searchIndexing));
        EXPECT_TRUE(isQueued(remote.id, Kind::basicTextExtraction));
    }
}

TEST_F(FollowUpActionTest, DeletedAttachmentOnlyLeavesTheSearchIndex) {
    auto processor = makeProcessor();
    auto remote = remoteOf(itemWithThumbnailQuality(0));
    remote.deletedAt = now;
    processor->runFollowUpActions({FollowUpAction{FollowUpAction::ProcessAttachment{remote}}}, deviceUser(), *database);
    EXPECT_EQ(count("attachments_needing_processing"), 0);
    EXPECT_EQ(recorded().spotlightDeletions, (std::vector<std::vector<Identifier>>{{remote.id}}));
}

TEST_F(FollowUpActionTest, EachActionRunsOnItsOwn) {
    auto processor = makeProcessor();
    const auto gone = Identifier::random(16);
    const auto itemID = Identifier::random(16);
    const auto remote = remoteOf(itemWithThumbnailQuality(2));
    // A smart rename of an attachment that no longer exists queues nothing; an item that is both deleted and
    // removed reaches the callback once per action; a callback that throws is logged and the actions after it
    // still run and are kept.
    bool thrown = false;
    onRemoveItem = [&](const Identifier&) {
        if (thrown) return;
        thrown = true;
        throw std::runtime_error("callback failed");
    };
    LogCapture logs;
    processor->runFollowUpActions({FollowUpAction{FollowUpAction::BackgroundSmartRename{gone}},
                                   FollowUpAction{FollowUpAction::DeleteItem{itemID}},
                                   FollowUpAction{FollowUpAction::RemoveItemFromSpace{itemID}},
                                   FollowUpAction{FollowUpAction::CreateRemoteProcessing{Identifier::random(16)}},
                                   FollowUpAction{FollowUpAction::IndexAttachmentForSearch{remote}}},
                                  deviceUser(), *database);
    EXPECT_FALSE(isQueued(gone, Kind::backgroundSmartRename));
    EXPECT_EQ(recorded().removedItems, (std::vector<Identifier>{itemID, itemID}));
    EXPECT_TRUE(logs.contains("follow-up action error"));
    EXPECT_TRUE(isQueued(remote.id, Kind::searchIndexing));
}

}  // namespace
}  // namespace quoril::ApplicationStore
