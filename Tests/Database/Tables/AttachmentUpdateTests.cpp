#include "Database/AttachmentTestSupport.hpp"

#include <stdexcept>

namespace quoril::Database::testing {
namespace {

using Models::Attachment;
using State = Attachment::UploadEncodingState;

class AttachmentUpdateTest : public AttachmentFixture {
protected:
    AttachmentUpdateTest() {
        original.file = attachmentFile("YWFh", "a/b");
        original.compareBase = Attachment::CompareBase{original.metadata, original.encryptedMetadata, {}};
        AttachmentTable::insert(original, *database);
    }
    Attachment stored() { return *AttachmentTable::getForID(original.id, *database); }
    // What only the inserting writes may change.
    void expectInsertedFieldsKept() {
        const auto now = stored();
        EXPECT_EQ(now.updatedAt, original.updatedAt);
        EXPECT_EQ(now.generation, original.generation);
        EXPECT_EQ(now.compareBase, original.compareBase);
    }

    Attachment original = attachmentRecord("YWFh", "aXQx", AttachmentType::Case::image);
};

TEST_F(AttachmentUpdateTest, SingleColumnUpdates) {
    AttachmentTable::updateLastUpdatedBy(id("ZGV2Mg"), std::nullopt, original.id, *database);
    EXPECT_EQ(stored().lastUpdatedByDeviceID, id("ZGV2Mg"));
    EXPECT_EQ(stored().lastUpdatedByAccountID, std::nullopt);
    AttachmentTable::updateLastUpdatedBy(id("ZGV2Mw"), id("YWNj"), original.id, *database);
    EXPECT_EQ(stored().lastUpdatedByAccountID, id("YWNj"));

    AttachmentTable::set(date(7), original.id, *database);
    AttachmentTable::set(date(9), original.id, *database);
    EXPECT_EQ(stored().localViewedAt, date(7));
    AttachmentTable::set(true, original.id, *database);
    EXPECT_TRUE(stored().needsPeriodicUpdate);
    AttachmentTable::updateUIVersion(12, original.id, *database);
    EXPECT_EQ(stored().uiVersion, 12);
    AttachmentTable::update(State::failed, original.id, *database);
    EXPECT_EQ(stored().uploadEncodingState, State::failed);

    // The blur hash and dimensions go into the plain metadata beside what it holds.
    AttachmentTable::update("LEHV6n", Models::Dimensions{640, 480}, original.id, *database);
    AttachmentTable::update("LKO2?U", Models::Dimensions{64, 48}, original.id, *database);
    const auto metadata = stored().metadata;
    EXPECT_EQ(metadata.blurHash(), "LKO2?U");
    EXPECT_EQ(metadata.dimensions(), (Models::Dimensions{64, 48}));
    EXPECT_EQ(metadata.type(), AttachmentType(AttachmentType::Case::image));
    EXPECT_EQ(metadata.version(), original.metadata.version());

    // A statement for an unknown attachment changes nothing and is no error.
    AttachmentTable::updateUIVersion(3, id("bm9uZQ"), *database);
    AttachmentTable::set(date(1), id("bm9uZQ"), *database);
    expectInsertedFieldsKept();
}

TEST_F(AttachmentUpdateTest, MetadataWritesOnlyWhatIsGiven) {
    auto metadata = original.metadata;
    metadata.setFileExtension("png");
    const auto encrypted = Models::AttachmentEncryptedMetadata::file("renamed");

    AttachmentTable::updateMetadata(std::nullopt, encrypted, std::nullopt, original.id, *database);
    EXPECT_EQ(stored().encryptedMetadata, encrypted);
    EXPECT_EQ(stored().metadata, original.metadata);
    EXPECT_EQ(stored().uiVersion, 1);
    AttachmentTable::updateMetadata(metadata, std::nullopt, 5, original.id, *database);
    EXPECT_EQ(stored().metadata, metadata);
    EXPECT_EQ(stored().uiVersion, 5);
    AttachmentTable::updateMetadata(original.metadata, original.encryptedMetadata, std::nullopt, original.id,
                                    *database);
    EXPECT_EQ(stored().metadata, original.metadata);
    EXPECT_EQ(stored().encryptedMetadata, original.encryptedMetadata);
    EXPECT_EQ(stored().uiVersion, 5);
    EXPECT_THROW(AttachmentTable::updateMetadata(std::nullopt, std::nullopt, 9, original.id, *database),
                 std::invalid_argument);
    EXPECT_EQ(stored().uiVersion, 5);
    expectInsertedFieldsKept();
}

TEST_F(AttachmentUpdateTest, UploadEncodingChangesAttachmentAndFileTogether) {
    const Data key(32, 0x77);
    AttachmentTable::update(State::finished, key, Data{1, 2, 3}, 4096, 7, original.id, *database);
    const auto now = stored();
    EXPECT_EQ(now.uploadEncodingState, State::finished);
    EXPECT_EQ(now.key, key);
    EXPECT_TRUE(KeyMaterial::isSealed(*raw("SELECT key FROM attachments;").front().at("key").dataValue()));
    EXPECT_EQ(now.file->header, (Data{1, 2, 3}));
    EXPECT_EQ(now.file->maxChunkSize, 4096);
    EXPECT_EQ(now.file->chunkCount, 7);

    // A file update that fails rolls the attachment's back too.
    database->execute("CREATE TRIGGER refuse BEFORE UPDATE OF header ON files BEGIN SELECT RAISE(ABORT, 'no'); END;");
    EXPECT_ANY_THROW(AttachmentTable::update(State::failed, Data(32, 1), Data{9}, 1, 1, original.id, *database));
    EXPECT_EQ(stored().uploadEncodingState, State::finished);
    EXPECT_EQ(stored().key, key);
    database->execute("DROP TRIGGER refuse;");

    // Without a file row only the attachment changes.
    auto bare = attachmentRecord("YmJi", "aXQx");
    AttachmentTable::insert(bare, *database);
    AttachmentTable::update(State::failed, key, Data{1}, 1, 1, bare.id, *database);
    EXPECT_EQ(AttachmentTable::getForID(bare.id, *database)->uploadEncodingState, State::failed);
}

TEST_F(AttachmentUpdateTest, ResetAndDeleteByItem) {
    auto started = attachmentRecord("c3Rh", "aXQy");
    started.uploadEncodingState = State::started;
    AttachmentTable::insert(started, *database);
    auto failed = attachmentRecord("ZmFp", "aXQy");
    failed.uploadEncodingState = State::failed;
    AttachmentTable::insert(failed, *database);
    AttachmentTable::resetAllUploadEncodingStates(*database);
    EXPECT_EQ(AttachmentTable::getForID(started.id, *database)->uploadEncodingState, State::failed);
    EXPECT_EQ(AttachmentTable::getForID(failed.id, *database)->uploadEncodingState, State::failed);
    EXPECT_EQ(stored().uploadEncodingState, State::finished);

    // The item's original goes with its children, their files and queued work.
    AttachmentTable::insert(
        childRecord("dGgx", original, AttachmentType::Case::thumbnail, std::optional<std::string>{}), *database);
    AttachmentTable::insert(childRecord("aWNv", original, AttachmentType::Case::icon, "i/1"), *database);
    AttachmentFileNeedingDownloadTable::insertThumbnail(id("dGgx"), true, *database);
    AttachmentNeedingProcessingTable::insertThumbnail(original.id, *database);
    AttachmentTable::deleteWithItemID(id("aXQx"), *database);
    EXPECT_EQ(ids(AttachmentTable::getAll(*database)), (std::vector<std::string>{"c3Rh", "ZmFp"}));
    EXPECT_TRUE(raw("SELECT id FROM files;").empty());
    EXPECT_EQ(AttachmentFileNeedingDownloadTable::getCount(*database), 0);
    EXPECT_TRUE(AttachmentNeedingProcessingTable::getAll(*database).empty());
}

TEST_F(AttachmentUpdateTest, LinksAreKeptInRowsAndColumnAlike) {
    using Link = Models::AttachmentLink;
    const Link first{id("aXQy"), id("YmJi")};
    const Link second{id("aXQy"), id("Y2Nj")};
    const Link third{id("aXQz"), id("ZGRk")};
    const auto column = [&] { return raw("SELECT links FROM attachments WHERE id='YWFh';").front().at("links"); };
    const auto rows = [&] { return raw("SELECT * FROM links_to_attachments;").size(); };
    const auto sortedLinks = [&] {
        auto links = stored().links;
        std::sort(links.begin(), links.end(), [](const Link& left, const Link& right) {
            return left.attachmentID.base64URLEncodedString() < right.attachmentID.base64URLEncodedString();
        });
        return links;
    };

    AttachmentTable::addLinks(original.id, {}, *database);
    EXPECT_EQ(column(), SQLite::SQLiteValue::text("[]"));
    AttachmentTable::addLinks(original.id, {first, second, first}, *database);
    EXPECT_EQ(sortedLinks(), (std::vector{second, first}));
    EXPECT_EQ(rows(), 2u);
    EXPECT_EQ(AttachmentTable::getAllLinkedToItemID(id("aXQy"), *database), (std::vector{stored(), stored()}))
        << "once for each link to the item";

    AttachmentTable::removeLinks(original.id, {first}, *database);
    EXPECT_EQ(stored().links, std::vector{second});
    AttachmentTable::removeLinks(original.id, {second}, *database);
    EXPECT_EQ(column(), SQLite::SQLiteValue::null());
    EXPECT_EQ(rows(), 0u);

    // Replacing keeps the caller's order and duplicates, and writes the UI version when given.
    AttachmentTable::updateLinks({third, first, third}, original.id, 4, *database);
    EXPECT_EQ(stored().links, (std::vector{third, first, third}));
    EXPECT_EQ(stored().uiVersion, 4);
    EXPECT_EQ(rows(), 2u);
    database->write("UPDATE attachments SET links='[]';");
    AttachmentTable::updateLinks({third, first, third}, original.id, std::nullopt, *database);
    EXPECT_EQ(stored().links, (std::vector{third, first, third}));
    EXPECT_EQ(stored().uiVersion, 4);
    AttachmentTable::updateLinks({second}, original.id, 5, *database);
    EXPECT_EQ(stored().links, std::vector{second});
    EXPECT_EQ(rows(), 1u);

    // An attachment that is not stored gets no link rows, and nothing fails.
    for (const auto& unknown : {id("bm9uZQ")}) {
        AttachmentTable::addLinks(unknown, {first}, *database);
        AttachmentTable::updateLinks({first}, unknown, 2, *database);
        AttachmentTable::removeLinks(unknown, {first}, *database);
    }
    EXPECT_EQ(rows(), 1u);
    expectInsertedFieldsKept();

    // The rows go with the attachment.
    AttachmentTable::deleteWithID(original.id, *database);
    EXPECT_EQ(rows(), 0u);
}

}  // namespace
}  // namespace quoril::Database::testing
