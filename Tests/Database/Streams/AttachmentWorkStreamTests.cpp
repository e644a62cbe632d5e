#include "Database/Streams/AttachmentWorkStream.hpp"
#include "Database/DatabaseLimit.hpp"
#include "Database/Migrations/Migrator.hpp"
#include "Database/Streams/WorkStreamTestSupport.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Log/Logger.hpp"

#include <future>
#include <thread>

namespace quoril::Database {
namespace {

using namespace testing;
using Downloads = AttachmentFileNeedingDownloadTable;
using Jobs = AttachmentNeedingProcessingTable;
using Kind = Models::AttachmentNeedingProcessing::Kind;

std::string attachmentIDs(const std::vector<Models::Attachment>& batch) {
    std::string text;
    for (const auto& attachment : batch) text += (text.empty() ? "" : ",") + attachment.id.base64URLEncodedString();
    return text;
}

class AttachmentWorkStreamTests : public AttachmentFixture {
protected:
    AttachmentWorkStreamTests() { ItemTable::insert(itemRecord("aXRlbQ"), *database); }
    // An attachment with its file, queued for download.
    void queueDownload(std::string_view attachmentID, std::int64_t priority, std::int64_t at) {
        auto record = attachmentRecord(attachmentID, "aXRlbQ");
        record.file = attachmentFile(attachmentID, std::nullopt);
        AttachmentTable::insert(record, *database);
        Downloads::insert({id(attachmentID), priority, date(at)}, *database);
    }
    void queueJob(std::string_view attachmentID, Kind kind, std::int64_t at) {
        if (!AttachmentTable::attachmentExistsWithID(id(attachmentID), *database)) {
            AttachmentTable::insert(attachmentRecord(attachmentID, "aXRlbQ"), *database);
        }
        Jobs::insert({id(attachmentID), kind, date(at)}, *database);
        settle();
    }
    void settle() { SQLite::testing::drain(database->sqlite()->publisherQueue()); }
};

TEST_F(AttachmentWorkStreamTests, DownloadsTakeUserRequestsPastTheLimitLeaveOutRunningOnesAndRepeatNoBatch) {
    for (auto [name, at] : {std::pair{"dTE", 1}, {"dTI", 2}, {"dTM", 3}}) queueDownload(name, 4, at);
    for (auto [name, at] : {std::pair{"bDE", 4}, {"bDI", 5}}) queueDownload(name, 1, at);
    Collector downloads(AttachmentsStream::needingDownload(2, database).makeAsyncIterator(), attachmentIDs);
    ASSERT_TRUE(downloads.waitForCount(1));

    // Being downloaded: still counted toward the limit, then left out.
    DownloadTable::insert(*Models::Download::make(*AttachmentTable::getForID(id("dTM"), *database)), *database);
    database->sqlite()->touch();
    settle();
    // The same queue rows again, the attachment changed: nothing; a changed priority: the whole batch
    // (here only one row, since the running download still takes a place).
    auto changed = attachment("dTE", 5);
    changed.file = attachmentFile("dTE", std::nullopt);
    AttachmentTable::upsert(changed, *database);
    database->sqlite()->touch();
    settle();
    database->write("UPDATE files_needing_download SET priority=1 WHERE id='dTE';");
    ASSERT_TRUE(downloads.waitForCount(3));
    settle();
    EXPECT_EQ(downloads.values(), (std::vector<std::string>{"dTM,dTI,dTE", "dTI,dTE", "dTI"}));
    EXPECT_THROW(AttachmentsStream::needingDownload(-1, database), DatabaseLimitError);
}

TEST_F(AttachmentWorkStreamTests, ABusyDatabaseDelaysTheDownloadsInsteadOfEndingThem) {
    // A file of its own, whose writer gives up at once while another connection (another process) holds
    // the write lock.
    const auto path = (directory.path() / "busy.db").string();
    auto file = Database::make(SQLite::SQLiteDatabase::open(path, 0, {}));
    Migrator::migrateToCurrentVersion(*file->sqlite());
    ItemTable::insert(itemRecord("aXRlbQ"), *file);
    const auto queue = [&](std::string_view attachmentID, std::int64_t at) {
        auto record = attachmentRecord(attachmentID, "aXRlbQ");
        record.file = attachmentFile(attachmentID, std::nullopt);
        AttachmentTable::insert(record, *file);
        Downloads::insert({id(attachmentID), 1, date(at)}, *file);
    };
    queue("dTE", 1);

    auto other = SQLite::SQLiteDatabase::open(path, 0, {});
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        other->inTransaction([&](DatabaseProtocol& transaction) {
            transaction.write("UPDATE items SET generation = generation;");
            locked.set_value();
            release.get_future().wait();
        });
    });
    locked.get_future().wait();

    LogCapture log;
    auto clock = std::make_shared<VirtualClock>();
    Collector downloads(AttachmentsStream::needingDownload(2, file, clock).makeAsyncIterator(), attachmentIDs);
    ASSERT_TRUE(clock->waitForPending(1)) << "the busy run is retried later";
    EXPECT_TRUE(downloads.values().empty());
    EXPECT_TRUE(log.contains("file-needing-download-busy"));

    release.set_value();
    holder.join();
    clock->advance(AttachmentsStream::retryPause);
    ASSERT_TRUE(downloads.waitForCount(1));
    queue("dTI", 2);
    ASSERT_TRUE(downloads.waitForCount(2));
    EXPECT_EQ(downloads.values(), (std::vector<std::string>{"dTE", "dTI,dTE"}));
}

TEST_F(AttachmentWorkStreamTests, AProcessingJobComesOncePerStreamUntilRequeued) {
    queueJob("YWFh", Kind::thumbnail, 1);
    queueJob("YmJi", Kind::thumbnail, 2);
    queueJob("Y2Nj", Kind::searchIndexing, 3);
    Collector thumbnails(AttachmentsStream::needingThumbnails(database).makeAsyncIterator(), attachmentIDs);
    ASSERT_TRUE(thumbnails.waitFor("YWFh,YmJi"));
    queueJob("Y2Nj", Kind::thumbnail, 4);
    ASSERT_TRUE(thumbnails.waitFor("Y2Nj"));
    Jobs::deleteThumbnailWithID(id("YWFh"), *database);
    settle();
    queueJob("YWFh", Kind::thumbnail, 5);
    ASSERT_TRUE(thumbnails.waitForCount(3));
    settle();
    EXPECT_EQ(thumbnails.values(), (std::vector<std::string>{"YWFh,YmJi", "Y2Nj", "YWFh"}));

    // A new stream starts afresh with every job still queued.
    Collector again(AttachmentsStream::needingThumbnails(database).makeAsyncIterator(), attachmentIDs);
    ASSERT_TRUE(again.waitFor("YmJi,Y2Nj,YWFh"));
}

TEST_F(AttachmentWorkStreamTests, SearchIndexingTakesTheNewestJobAndTheNextOnlyOnceItIsDone) {
    queueJob("YWFh", Kind::searchIndexing, 1);
    queueJob("YmJi", Kind::searchIndexing, 2);
    Collector indexing(AttachmentsStream::needingSearchIndexing(1, database).makeAsyncIterator(), attachmentIDs);
    ASSERT_TRUE(indexing.waitFor("YmJi"));
    database->sqlite()->touch();
    settle();
    Jobs::deleteSearchIndexingWithID(id("YmJi"), *database);
    ASSERT_TRUE(indexing.waitFor("YWFh"));

    database->execute("DROP TABLE attachments_needing_processing;");
    database->sqlite()->touch();
    ASSERT_TRUE(indexing.waitForCount(3));
    EXPECT_EQ(indexing.values()[0], "YmJi");
    EXPECT_EQ(indexing.values()[1], "YWFh");
    EXPECT_EQ(indexing.values()[2].rfind("error: ", 0), 0u);
    EXPECT_THROW(AttachmentsStream::needingSearchIndexing(-1, database), DatabaseLimitError);
}

}  // namespace
}  // namespace quoril::Database
