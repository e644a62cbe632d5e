#include "Database/AttachmentTestSupport.hpp"
#include "Database/Publishers/AttachmentPublishers.hpp"
#include "Database/Publishers/PublisherTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using Models::Attachment;

std::vector<std::string> attachmentIDs(const std::vector<Attachment>& attachments) {
    std::vector<std::string> result;
    for (const auto& attachment : attachments) result.push_back(attachment.id.base64URLEncodedString());
    return result;
}

class AttachmentPublishersTests : public PublisherFixture {
protected:
    // The attachment as it reads back once stored.
    Attachment insert(const Attachment& attachment) {
        AttachmentTable::insert(attachment, *database);
        return AttachmentTable::getForID(attachment.id, *database).value();
    }
    void addNotification(std::string_view notificationID, std::string_view itemID, std::int64_t createdAt,
                         const char* type = "add_item_to_space") {
        database->execute(std::string("INSERT INTO notifications VALUES ('") + std::string(notificationID) +
                          "', json_object('type', '" + type +
                          "', 'version', 1, 'acting_device_id', 'ZGV2', 'space_id', 'c3Ax', 'item_id', '" +
                          std::string(itemID) + "'), '" + SQLite::PreciseDateFormatter::string(date(createdAt)) +
                          "');");
    }
};

TEST_F(AttachmentPublishersTests, ItemPublishersSkipAMissingOrUnreadableItemAndFailOnlyOnTheQuery) {
    Recorder orNil(ItemsPublisher::itemOrNil(id("aXQx"), database));
    Recorder present(ItemsPublisher::item(id("aXQx"), database));
    Recorder withAttachments(ItemsPublisher::itemWithAttachments(id("aXQx"), database));
    ASSERT_EQ(orNil.count(), 1u);
    EXPECT_EQ(orNil.last(), std::nullopt);
    EXPECT_EQ(present.count(), 0u);
    EXPECT_EQ(withAttachments.count(), 0u);

    const auto item = itemRecord("aXQx");
    ItemTable::insert(item, *database);
    const auto original = insert(attachmentRecord("YTE", "aXQx"));
    settle();
    EXPECT_EQ(orNil.last(), item);
    EXPECT_EQ(present.last(), item);
    ASSERT_GE(withAttachments.count(), 1u);
    EXPECT_EQ(withAttachments.last(), Models::ItemWithAttachments(item, std::vector{original}));

    // A row that does not decode reads as a missing item (and is logged); the publishers live on.
    const auto sent = present.count();
    const auto sentWithAttachments = withAttachments.count();
    database->execute("UPDATE items SET encrypted_metadata = '[' WHERE id = 'aXQx';");
    settle();
    EXPECT_EQ(orNil.last(), std::nullopt);
    EXPECT_EQ(present.count(), sent);
    EXPECT_EQ(withAttachments.count(), sentWithAttachments);
    ItemTable::deleteWithID(item.id, *database);
    ItemTable::insert(item, *database);
    settle();
    EXPECT_EQ(orNil.last(), item);
    EXPECT_GT(present.count(), sent);
    EXPECT_EQ(present.last(), item);

    // A failing query ends every one of them with its error, not as a normal end.
    database->execute("DROP TABLE items;");
    settle();
    for (const auto& failure : {orNil.failure(), present.failure(), withAttachments.failure()}) {
        EXPECT_TRUE(SQLite::SQLiteError::error.matches(failure));
    }
    EXPECT_FALSE(orNil.isFinished());
}

TEST_F(AttachmentPublishersTests, AnItemsAttachmentsComeBeforeThoseThatLinkToIt) {
    const auto own = insert(attachmentRecord("YTE", "aXQx", AttachmentType::Case::file, 1'000'000));
    const auto note = insert(attachmentRecord("YTI", "aXQx", AttachmentType::Case::note, 2'000'000));
    // A note of another item that links to the file, with its row in the links table.
    auto linkingNote = attachmentRecord("bGlu", "aXQy", AttachmentType::Case::note, 9'000'000);
    linkingNote.links = {Models::AttachmentLink{id("aXQx"), id("YTE")}};
    const auto linking = insert(linkingNote);
    database->execute("INSERT INTO links_to_attachments VALUES ('bGlu', 'YTE', 'aXQx');");
    Recorder grouped(AttachmentsPublisher::attachments(id("aXQx"), database));
    ASSERT_EQ(grouped.count(), 1u);
    EXPECT_EQ(grouped.last(), Models::Attachments(id("aXQx"), std::vector{note, own, linking}));
    ASSERT_EQ(grouped.last().linksToItem.size(), 1u);

    const auto count = grouped.count();
    insert(attachmentRecord("b3Ro", "aXQz"));
    settle();
    EXPECT_EQ(grouped.count(), count) << "another item's attachment changes nothing";
    database->execute("DELETE FROM links_to_attachments;");
    settle();
    EXPECT_TRUE(grouped.last().linksToItem.empty());
}

TEST_F(AttachmentPublishersTests, ThumbnailsSingleAttachmentsAndFailedUploadEncodings) {
    const auto parent = insert(attachmentRecord("cGFy", "aXQx"));
    insert(childRecord("dGgx", parent, AttachmentType::Case::thumbnail, "t/1"));
    insert(childRecord("dGgy", parent, AttachmentType::Case::thumbnail, std::nullopt));
    insert(childRecord("bHEx", parent, AttachmentType::Case::lowQualityThumbnail, std::optional<std::string>{}));
    Recorder thumbnails(AttachmentsPublisher::thumbnails(id("aXQx"), database));
    auto listed = attachmentIDs(thumbnails.last());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"bHEx", "dGgx"})) << "a thumbnail without a file row is left out";

    Recorder orNil(AttachmentsPublisher::attachmentOrNil(id("cGFy"), database));
    Recorder one(AttachmentsPublisher::attachment(id("cGFy"), database));
    Recorder missing(AttachmentsPublisher::attachment(id("bm9uZQ"), database));
    EXPECT_EQ(orNil.last(), parent);
    EXPECT_EQ(one.last(), parent);
    EXPECT_EQ(missing.count(), 0u);
    database->execute("UPDATE attachments SET upload_encoding_state = 'Started' WHERE id = 'cGFy';");
    settle();
    EXPECT_EQ(orNil.last(), std::nullopt) << "a row that does not decode is skipped";
    EXPECT_EQ(orNil.failure(), nullptr);
    EXPECT_EQ(one.count(), 1u);

    Recorder failed(AttachmentsPublisher::attachmentsNeedingUploadEncoding(database));
    EXPECT_TRUE(failed.last().empty());
    auto older = attachmentRecord("b2xk", "aXQy", AttachmentType::Case::file, 1'000'000);
    older.file = attachmentFile("b2xk", std::nullopt);
    auto newer = attachmentRecord("bmV3", "aXQy", AttachmentType::Case::file, 2'000'000);
    newer.file = attachmentFile("bmV3", std::nullopt);
    insert(newer);
    insert(older);
    insert(attachmentRecord("bm9m", "aXQy"));
    database->execute("UPDATE attachments SET upload_encoding_state = 'failed' WHERE item_id = 'aXQy';");
    settle();
    EXPECT_EQ(attachmentIDs(failed.last()), (std::vector<std::string>{"b2xk", "bmV3"}))
        << "oldest first; one without a file row is left out";
}

TEST_F(AttachmentPublishersTests, NotificationsDownloadsAndMemberships) {
    for (auto itemID : {"aXQx", "aXQy"}) ItemTable::insert(itemRecord(itemID), *database);
    addNotification("bjE", "aXQx", 1);
    addNotification("bjI", "aXQy", 3);
    addNotification("bjM", "aXQx", 2, "future_kind");
    addNotification("bjQ", "Z29uZQ", 4);
    Recorder all(NotificationsPublisher::all(std::nullopt, database));
    Recorder two(NotificationsPublisher::all(2, database));
    Recorder none(NotificationsPublisher::all(0, database));
    std::vector<std::string> listed;
    for (const auto& notification : all.last()) listed.push_back(notification.id.base64URLEncodedString());
    EXPECT_EQ(listed, (std::vector<std::string>{"bjI", "bjE"})) << "newest first, unknown kinds and gone items out";
    ASSERT_EQ(two.last().size(), 1u) << "the limit counts the unknown one";
    EXPECT_TRUE(none.last().empty());
    ItemTable::deleteWithID(id("aXQy"), *database);
    settle();
    ASSERT_EQ(all.last().size(), 1u);
    EXPECT_EQ(all.last()[0].id, id("bjE"));

    Recorder downloads(ItemsPublisher::idsWithActiveDownloads(database));
    EXPECT_TRUE(downloads.last().empty());
    DownloadTable::insert({id("ZDE"), id("YTE"), id("aXQx"), std::nullopt, date(1)}, *database);
    DownloadTable::insert({id("ZDI"), id("YTI"), id("aXQx"), std::nullopt, date(2)}, *database);
    settle();
    EXPECT_EQ(downloads.last(), (std::vector<Identifier>{id("aXQx"), id("aXQx")}));

    SpaceTable::insert(makeSpace("c3Ax", "One"), *database);
    Recorder membership(ItemMembershipsPublisher::itemMembership(id("aXQx"), id("c3Ax"), database));
    EXPECT_EQ(membership.count(), 0u);
    const auto stored = makeMembership("c3Ax", "aXQx", 100);
    ItemMembershipTable::insert(stored, *database);
    settle();
    EXPECT_EQ(membership.last(), stored);
}

}  // namespace
}  // namespace quoril::Database
