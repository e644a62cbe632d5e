#include "Database/AttachmentTestSupport.hpp"
#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"

#include <algorithm>
#include <stdexcept>

namespace quoril::Database::testing {
namespace {

using Models::Attachment;

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

class AttachmentQueryTest : public AttachmentFixture {
protected:
    Attachment insert(Attachment attachment) {
        AttachmentTable::insert(attachment, *database);
        return attachment;
    }
};

// Parent "cGFy" of item "aXQx": thumbnails with a local file, a remote one and one without a file row;
// a low-quality thumbnail, an icon and two extracted texts.
TEST_F(AttachmentQueryTest, ChildrenByRole) {
    const auto parent = insert(attachmentRecord("cGFy", "aXQx"));
    EXPECT_TRUE(compactMapIDs(raw(AttachmentTable::getAllIDsMissingThumbnailSQL), "id").empty())
        << "nothing while files is empty";
    insert(childRecord("dGgx", parent, AttachmentType::Case::thumbnail, "t/1", 2'000'000));
    insert(childRecord("dGgy", parent, AttachmentType::Case::thumbnail, std::nullopt, 3'000'000));
    insert(childRecord("bHEx", parent, AttachmentType::Case::lowQualityThumbnail, std::optional<std::string>{}));
    insert(childRecord("aWNv", parent, AttachmentType::Case::icon, "i/1"));
    for (auto [name, created] : {std::pair{"ZXgx", 5'000'000}, std::pair{"ZXgy", 6'000'000}}) {
        auto text = childRecord(name, parent, AttachmentType::Case::extractedText, std::nullopt, created);
        text.encryptedMetadata = Models::AttachmentEncryptedMetadata::extractedText(name, "basic");
        insert(text);
    }
    const auto lonely = insert(attachmentRecord("bG9u", "aXQy"));
    insert(childRecord("b25l", lonely, AttachmentType::Case::icon, std::optional<std::string>{}));

    EXPECT_EQ(sorted(ids(AttachmentTable::getAllThumbnailsForAttachmentWithID(parent.id, *database))),
              (std::vector<std::string>{"bHEx", "dGgx"}));
    EXPECT_EQ(ids(AttachmentTable::getAllThumbnailsForAttachmentWithID(parent.id, AttachmentType::Case::thumbnail,
                                                                       *database)),
              std::vector<std::string>{"dGgx"});
    EXPECT_TRUE(AttachmentTable::getAllThumbnailsForAttachmentWithID(
                    parent.id, AttachmentType::Case::lowQualityThumbnail, *database)
                    .empty());
    EXPECT_EQ(
        ids(AttachmentTable::getAllThumbnailsForAttachmentWithID(parent.id, AttachmentType::Case::icon, *database)),
        std::vector<std::string>{"aWNv"});
    EXPECT_THROW(
        AttachmentTable::getAllThumbnailsForAttachmentWithID(parent.id, AttachmentType::Case::image, *database),
        std::invalid_argument);
    EXPECT_EQ(AttachmentTable::getThumbnailForAttachmentWithID(parent.id, *database)->id, id("dGgx"));
    EXPECT_EQ(AttachmentTable::getIconForAttachmentWithID(parent.id, *database)->id, id("aWNv"));
    EXPECT_EQ(AttachmentTable::getExtractedTextForAttachmentWithID(parent.id, *database)->id, id("ZXgy"));
    EXPECT_FALSE(AttachmentTable::getThumbnailForAttachmentWithID(lonely.id, *database));

    // Duplicates count children without a file row too; one child of a type is no duplicate.
    EXPECT_EQ(sorted(ids(AttachmentTable::getAllDuplicateChildAttachmentsForAttachmentWithID(
                  parent.id, AttachmentType::Case::thumbnail, *database))),
              (std::vector<std::string>{"dGgx", "dGgy"}));
    EXPECT_TRUE(AttachmentTable::getAllDuplicateChildAttachmentsForAttachmentWithID(
                    parent.id, AttachmentType::Case::icon, *database)
                    .empty());
    EXPECT_EQ(
        ids(AttachmentTable::getAllIDsWithDuplicateChildAttachmentsOfType(AttachmentType::Case::thumbnail, *database)),
        std::vector<std::string>{"cGFy"});
    EXPECT_TRUE(
        AttachmentTable::getAllIDsWithDuplicateChildAttachmentsOfType(AttachmentType::Case::icon, *database).empty());

    // A thumbnail without a file row still counts as the parent's thumbnail here.
    AttachmentTable::deleteWithID(id("dGgx"), *database);
    EXPECT_FALSE(AttachmentTable::getThumbnailForAttachmentWithID(parent.id, *database));
    EXPECT_EQ(compactMapIDs(raw(AttachmentTable::getAllIDsMissingThumbnailSQL), "id"),
              std::vector<Identifier>{lonely.id});
    EXPECT_EQ(ids(AttachmentTable::getAllForParentID(parent.id, *database)),
              (std::vector<std::string>{"ZXgy", "ZXgx", "dGgy", "bHEx", "aWNv"}));
}

TEST_F(AttachmentQueryTest, ReadsByItemAndIdentifierLists) {
    auto original = attachmentRecord("b3Jp", "aXQx", AttachmentType::Case::image, 1'000'000);
    original.needsPeriodicUpdate = true;
    original.file = attachmentFile("b3Jp", "o/1");
    original.uploadEncodingState = Attachment::UploadEncodingState::failed;
    insert(original);
    const auto newer = insert(childRecord("bmV3", original, AttachmentType::Case::thumbnail, std::nullopt, 4'000'000));
    auto failedWithoutFile = attachmentRecord("bm9m", "aXQy");
    failedWithoutFile.uploadEncodingState = Attachment::UploadEncodingState::failed;
    insert(failedWithoutFile);
    auto failedWithFile = attachmentRecord("ZmFp", "aXQy", AttachmentType::Case::file, 500'000);
    failedWithFile.parentID = id("bm9m");
    failedWithFile.file = attachmentFile("ZmFp", std::nullopt);
    failedWithFile.uploadEncodingState = Attachment::UploadEncodingState::failed;
    insert(failedWithFile);

    EXPECT_EQ(AttachmentTable::getAllForItemID(id("aXQx"), *database), (std::vector{newer, original}));
    EXPECT_EQ(ids(AttachmentTable::getAllIDsForItemID(id("aXQx"), *database)),
              (std::vector<std::string>{"bmV3", "b3Jp"}));
    EXPECT_EQ(AttachmentTable::getOriginalForItemID(id("aXQx"), *database), original);
    EXPECT_FALSE(AttachmentTable::getOriginalForItemID(id("bm9uZQ"), *database));
    EXPECT_EQ(sorted(ids(AttachmentTable::getOriginalsForItemIDs({id("aXQx"), id("aXQy")}, *database))),
              (std::vector<std::string>{"b3Jp", "bm9m"}));
    EXPECT_EQ(ids(AttachmentTable::getForIDs({id("b3Jp"), id("bmV3"), id("bm9uZQ")}, *database)),
              (std::vector<std::string>{"bmV3", "b3Jp"}));
    EXPECT_EQ(ids(AttachmentTable::getItemIDsForIDs({id("b3Jp"), id("bmV3")}, *database)),
              std::vector<std::string>{"aXQx"});
    EXPECT_EQ(ids(AttachmentTable::getAllNeedingPeriodicUpdate({id("aXQx"), id("aXQy")}, *database)),
              std::vector<std::string>{"b3Jp"});
    EXPECT_EQ(ids(AttachmentTable::records(database->read(AttachmentTable::getAllSavedForItemIDSQL(),
                                                          {{"item_id", SQLite::sqliteValue(id("aXQx"))}}))),
              std::vector<std::string>{"b3Jp"});
    EXPECT_EQ(ids(AttachmentTable::records(database->read(AttachmentTable::getAllNeedingUploadEncodingSQL()))),
              (std::vector<std::string>{"ZmFp", "b3Jp"}));

    // Empty lists read nothing.
    EXPECT_TRUE(AttachmentTable::getForIDs({}, *database).empty());
    EXPECT_TRUE(AttachmentTable::getOriginalsForItemIDs({}, *database).empty());
    EXPECT_TRUE(AttachmentTable::getAllNeedingPeriodicUpdate({}, *database).empty());
    EXPECT_TRUE(AttachmentTable::getItemIDsForIDs({}, *database).empty());
    EXPECT_EQ(AttachmentTable::getStreamingRemoteTurnReceiverIDsForItemIDs(std::vector<Identifier>{}),
              "SELECT id FROM attachments WHERE false;");

    // Identifier reads skip a value that is no identifier; whole-attachment reads fail on it.
    database->execute("UPDATE attachments SET id='not base64!' WHERE id='bmV3';");
    EXPECT_EQ(ids(AttachmentTable::getAllIDsForItemID(id("aXQx"), *database)), std::vector<std::string>{"b3Jp"});
    EXPECT_ANY_THROW(AttachmentTable::getAllForItemID(id("aXQx"), *database));
}

TEST_F(AttachmentQueryTest, DescendantsComeBeforeTheirParentsWithinTheItem) {
    const auto a = insert(attachmentRecord("YWFh", "aXQx"));
    const auto b = insert(childRecord("YmJi", a, AttachmentType::Case::image, std::nullopt, 1));
    insert(childRecord("Y2Nj", b, AttachmentType::Case::image, std::nullopt, 2));
    insert(childRecord("ZGRk", a, AttachmentType::Case::image, std::nullopt, 3));
    auto elsewhere = childRecord("ZWVl", a, AttachmentType::Case::image, std::nullopt, 4);
    elsewhere.itemID = id("aXQy");
    insert(elsewhere);
    insert(childRecord("ZmZm", elsewhere, AttachmentType::Case::image, std::nullopt, 5));

    EXPECT_EQ(ids(AttachmentTable::getAllDescendentIDsForParentID(a.id, id("aXQx"), *database)),
              (std::vector<std::string>{"Y2Nj", "YmJi", "ZGRk"}));
    EXPECT_TRUE(AttachmentTable::getAllDescendentIDsForParentID(id("ZGRk"), id("aXQx"), *database).empty());

    // Parent references that loop end the walk instead of recursing for ever.
    database->execute("UPDATE attachments SET parent_id='Y2Nj' WHERE id='YWFh';");
    EXPECT_EQ(ids(AttachmentTable::getAllDescendentIDsForParentID(a.id, id("aXQx"), *database)),
              (std::vector<std::string>{"Y2Nj", "YmJi", "ZGRk"}));
}

TEST_F(AttachmentQueryTest, AChainOfTenThousandParentsIsWalkedWhole) {
    // Other devices' data may nest attachments as deep as they like: "00000001" under the root, each next
    // one under the one before.
    insert(attachmentRecord("YWFh", "aXQx"));
    database->execute(
        "CREATE TEMP TABLE chain AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "SELECT a.*, n.i AS i FROM attachments a, n WHERE a.id = 'YWFh';"
        "UPDATE chain SET id = printf('%08d', i), parent_id = iif(i = 1, 'YWFh', printf('%08d', i - 1));"
        "ALTER TABLE chain DROP COLUMN i;"
        "INSERT INTO attachments SELECT * FROM chain ORDER BY id;"
        "DROP TABLE chain;");

    const auto descendants = ids(AttachmentTable::getAllDescendentIDsForParentID(id("YWFh"), id("aXQx"), *database));
    ASSERT_EQ(descendants.size(), 10'000u);
    EXPECT_EQ(descendants.front(), "00010000");
    EXPECT_EQ(descendants[1], "00009999");
    EXPECT_EQ(descendants.back(), "00000001");
}

// A smart document whose one turn asks the device for an answer, in the given state.
Attachment smartDocument(std::string_view attachmentID, std::string_view itemID, const std::string& deviceID,
                         const std::string& state, bool isJob = false) {
    const auto turn = JSON::decode(
        R"({"date":"2023-11-14T22:13:20.123456Z","id":"dHVybi0x","outputs":[],)"
        R"("provider":{"device_id":")" +
        deviceID +
        R"(","provider":{"model":"m","type":"local"},"type":"remote"},)"
        R"("system_prompt":"DEFAULT_SYSTEM_PROMPT","type":"turn","user_input":{"content":"Hello","type":"user_input","user":{"id":"YWNjb3VudA","type":"account"}})" +
        (state.empty() ? std::string() : R"(,"state":{"type":")" + state + "\"}") + "}");
    const auto document = Models::SmartDocument::fromJSON(JSON::dictionary({{"messages", JSON::array({turn})}}));
    auto attachment = attachmentRecord(attachmentID, itemID, AttachmentType::Case::smartDocument);
    attachment.encryptedMetadata = isJob ? Models::AttachmentEncryptedMetadata::job(document)
                                         : Models::AttachmentEncryptedMetadata::smartDocument(document);
    return attachment;
}

TEST_F(AttachmentQueryTest, RemoteTurnsAndMissingRemoteWork) {
    database->inTransaction([](DatabaseProtocol& handle) {
        SmartDocumentUploadTable::createTableAndIndexes(handle);
        InProgressSmartDocumentUploadTable::createTableAndIndexes(handle);
        SmartDocumentNeedingLocalLLMTable::createTableAndIndexes(handle);
        SmartDocumentNeedingRemoteProcessingTable::createTableAndIndexes(handle);
    });
    ItemTable::insert(itemRecord("aXQy"), *database);
    insert(smartDocument("cGVu", "aXQx", "bWFj", "pending"));
    insert(smartDocument("am9i", "aXQx", "bWFj", "", true));
    insert(smartDocument("ZG9u", "aXQx", "bWFj", "failed"));
    insert(smartDocument("b3Ro", "aXQx", "b3RoZXI", "pending"));
    insert(smartDocument("cXVl", "aXQy", "bWFj", "processing"));
    database->execute(
        "INSERT INTO smart_documents_needing_remote_processing (id, attachment_id, item_id, target_device_id, "
        "metadata, attempt_count, created_at) VALUES ('d29yaw', 'cXVl', 'aXQy', 'bWFj', '{}', 0, 'now');");
    insert(attachmentRecord("Zmls", "aXQx"));

    EXPECT_EQ(sorted(ids(AttachmentTable::getAllMissingSmartDocumentNeedingRemoteProcessing(id("bWFj"), *database))),
              (std::vector<std::string>{"am9i", "cGVu"}));

    // Remote turns count only for attachments the server has.
    database->execute("UPDATE attachments SET generation=0 WHERE id='ZG9u';");
    EXPECT_EQ(
        sorted(ids(AttachmentTable::getStreamingRemoteTurnReceiverIDsForItemIDs({id("aXQx"), id("aXQy")}, *database))),
        (std::vector<std::string>{"b3Ro", "cGVu", "cXVl"}));
}

// The item statements that join attachments and files.
TEST_F(AttachmentQueryTest, ItemReadsThroughAttachmentsAndFiles) {
    insertSpaceAndTimeline();
    insertMember("aXQx", "2024-01");
    insertMember("aXQy", "2024-02");
    insertMember("aXQz", "2024-03");
    const auto first = insert(attachmentRecord("b3Jn", "aXQx"));
    const auto second = insert(attachmentRecord("c2Vj", "aXQx"));
    const auto thumbnail = insert(childRecord("dGgx", first, AttachmentType::Case::thumbnail, "t/1"));
    const auto lowQuality =
        insert(childRecord("bHEx", second, AttachmentType::Case::lowQualityThumbnail, std::optional<std::string>{}));
    insert(childRecord("bm9m", first, AttachmentType::Case::thumbnail, std::nullopt));
    insert(childRecord("aWNv", first, AttachmentType::Case::icon, "i/1"));
    const auto other = insert(attachmentRecord("b3Ro", "aXQy"));
    const auto otherLowQuality = insert(childRecord("bHEy", other, AttachmentType::Case::lowQualityThumbnail, "l/2"));

    auto thumbnails = ItemTable::getThumbnailsForID(id("aXQx"), *database);
    std::sort(thumbnails.begin(), thumbnails.end(), AttachmentTable::ascendingByID());
    EXPECT_EQ(thumbnails, (std::vector{lowQuality, thumbnail}));
    EXPECT_EQ(ItemTable::getThumbnailsForID(id("aXQy"), *database), std::vector{otherLowQuality});
    EXPECT_TRUE(ItemTable::getThumbnailsForID(id("aXQz"), *database).empty());
    // The single read: the first row of the same statement, whichever of the item's thumbnails that is.
    const auto single = ItemTable::getThumbnailForID(id("aXQx"), *database);
    ASSERT_TRUE(single);
    EXPECT_EQ(*single, ItemTable::getThumbnailsForID(id("aXQx"), *database).front());
    EXPECT_EQ(ItemTable::getThumbnailForID(id("aXQy"), *database), otherLowQuality);
    EXPECT_EQ(ItemTable::getThumbnailForID(id("aXQz"), *database), std::nullopt);

    EXPECT_EQ(sorted(ids(ItemTable::getIDsWithOriginalAttachment({id("aXQx"), id("aXQy"), id("aXQz")}, *database))),
              (std::vector<std::string>{"aXQx", "aXQx", "aXQy"}));

    // Items with a low-quality thumbnail on this device, newest first: only item 2's is local.
    EXPECT_EQ(
        ids(SpaceTable::getItemsWithLowQualityThumbnailsSortedByCreatedAtForID(id("c3Bh"), std::nullopt, *database)),
        std::vector<std::string>{"aXQy"});
    database->execute("UPDATE files SET relative_path='l/1' WHERE id='bHEx';");
    EXPECT_EQ(
        ids(SpaceTable::getItemsWithLowQualityThumbnailsSortedByCreatedAtForID(id("c3Bh"), std::nullopt, *database)),
        (std::vector<std::string>{"aXQy", "aXQx"}));
    EXPECT_EQ(SpaceTable::getFirstItemWithLowQualityThumbnailForID(id("c3Bh"), *database)->id, id("aXQy"));
}

}  // namespace
}  // namespace quoril::Database::testing
