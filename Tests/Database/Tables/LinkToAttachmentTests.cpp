#include "Database/Tables/LinkToAttachment.hpp"
#include "SQLite/SQLiteError.hpp"
#include "Database/Tables/SmartDocumentQueueFixture.hpp"

#include <algorithm>

namespace quoril::Database::testing {
namespace {

using Models::AttachmentLink;
using Links = std::vector<AttachmentLink>;

class LinkToAttachmentTests : public ConversationFixture {
protected:
    LinkToAttachmentTests() {
        database->inTransaction([](DatabaseProtocol& handle) { createLinksToAttachmentsTable(handle); });
        LinkToAttachment::createTrigger(*database);
        storeConversation("cDE", "aXRlbQ");
        storeConversation("cDI", "aXRlbQ");
        storeConversation("bDE", "aTE");
    }
    Links linksOf(std::string_view parent) {
        auto links = LinkToAttachment::getAllForParentAttachmentID(id(parent), *database);
        std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) {
            return a.attachmentID.base64URLEncodedString() < b.attachmentID.base64URLEncodedString();
        });
        return links;
    }
};

// A pair already stored counts as inserted and keeps the item it was stored with.
TEST_F(LinkToAttachmentTests, InsertReturnsStoredLinksAndKeepsAStoredPairsItem) {
    const AttachmentLink toStored{id("aTE"), id("bDE")};
    const AttachmentLink toElsewhere{id("aTk"), id("bDk")};
    EXPECT_EQ(LinkToAttachment::insertLinks({toStored, toElsewhere}, id("cDE"), *database),
              (Links{toStored, toElsewhere}));
    EXPECT_EQ(linksOf("cDE"), (Links{toStored, toElsewhere}));

    const AttachmentLink sameAttachmentOtherItem{id("aTI"), id("bDE")};
    EXPECT_EQ(LinkToAttachment::insertLinks({sameAttachmentOtherItem}, id("cDE"), *database),
              Links{sameAttachmentOtherItem});
    EXPECT_EQ(linksOf("cDE"), (Links{toStored, toElsewhere}));

    EXPECT_TRUE(LinkToAttachment::insertLinks({}, id("cDE"), *database).empty());
    // A parent this device does not hold stores nothing, without an error.
    EXPECT_TRUE(LinkToAttachment::insertLinks({toStored, toElsewhere}, id("bm9uZQ"), *database).empty());
    EXPECT_EQ(raw("SELECT * FROM links_to_attachments;").size(), 2u);

    // Deleting goes by parent and linked attachment, whatever item the caller names.
    LinkToAttachment::deleteLinks({sameAttachmentOtherItem, {id("aTE"), id("bm9uZQ")}}, id("cDE"), *database);
    EXPECT_EQ(linksOf("cDE"), Links{toElsewhere});
    EXPECT_TRUE(linksOf("cDI").empty());
}

TEST_F(LinkToAttachmentTests, LinksGoWithTheirParentAndWithTheAttachmentTheyName) {
    const AttachmentLink toB{id("aTE"), id("bDE")};
    const AttachmentLink toC2{id("aXRlbQ"), id("cDI")};
    LinkToAttachment::insertLinks({toB, toC2}, id("cDE"), *database);
    LinkToAttachment::insertLinks({toB}, id("cDI"), *database);

    // The linked attachment goes: every link to it goes, whatever the parent.
    AttachmentTable::deleteWithID(id("bDE"), *database);
    EXPECT_EQ(linksOf("cDE"), Links{toC2});
    EXPECT_TRUE(linksOf("cDI").empty());

    // The parent goes: its links go.
    AttachmentTable::deleteWithID(id("cDE"), *database);
    EXPECT_TRUE(raw("SELECT * FROM links_to_attachments;").empty());
}

TEST_F(LinkToAttachmentTests, ALinkThatDoesNotReadFailsTheParentsRead) {
    LinkToAttachment::insertLinks({{id("aTE"), id("bDE")}}, id("cDE"), *database);
    database->execute("UPDATE links_to_attachments SET link_item_id = 'bad!';");
    EXPECT_TRUE(
        throwsError<Identifier::Error>([&] { LinkToAttachment::getAllForParentAttachmentID(id("cDE"), *database); }));
    EXPECT_ANY_THROW(database->execute("UPDATE links_to_attachments SET link_item_id = NULL;"));
    // Any failure but a missing parent reaches the caller.
    database->execute("DROP TABLE links_to_attachments;");
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] {
        LinkToAttachment::insertLinks({{id("aTE"), id("bDE")}}, id("cDE"), *database);
    }));
}

}  // namespace
}  // namespace quoril::Database::testing
