#include "Database/Tables/TransferTables.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

#include <limits>

namespace quoril::Database {
namespace {

using namespace testing;
using Models::Download;
using Models::InProgressDownload;
using Models::InProgressEncryption;
using Models::InProgressUpload;
using Models::Upload;

Download download(std::string_view downloadID, std::string_view attachmentID, std::int64_t time,
                  std::optional<std::string> path = std::nullopt) {
    return Download{id(downloadID), id(attachmentID), id("aXRlbQ"), std::move(path), date(time)};
}

InProgressDownload transfer(std::string_view transferID, const Download& of, std::int64_t time) {
    return InProgressDownload{id(transferID), of.attachmentID, of.itemID, of.id, 0, 100, date(time)};
}

Upload upload(std::string_view uploadID, std::string_view attachmentID, std::int64_t time,
              std::optional<Models::StreamEncryptionMetadata> metadata = std::nullopt) {
    return Upload{id(uploadID), id(attachmentID), id("aXRlbQ"), 42, Data{1, 2, 3}, "files/" + std::string(uploadID),
                  std::move(metadata), date(time), date(time + 5)};
}

InProgressUpload sending(std::string_view rowID, const Upload& of, std::int64_t time) {
    return InProgressUpload{id(rowID), of.attachmentID, of.itemID, of.id, of.relativePath, 0, 42, date(time)};
}

bool constraintFails(auto&& body) {
    return throwsError<SQLite::SQLiteError>(body);
}

class TransferTableTests : public DatabaseFixture {
protected:
    void SetUp() override {
        // The queue of files to download belongs to the attachments side; a stand-in keyed the same way.
        database->execute("CREATE TABLE files_needing_download (id TEXT PRIMARY KEY);");
        DownloadTable::createTableAndIndexes(*database);
        DownloadTable::createTrigger(*database);
        InProgressDownloadTable::createTableAndIndexes(*database);
        InProgressEncryptionTable::createTableAndIndexes(*database);
        InProgressUploadTable::createTableAndIndexes(*database);
        UploadTable::createTableAndIndexes(*database);
    }
};

TEST_F(TransferTableTests, DeletingADownloadDropsOnlyItsQueuedFile) {
    const auto first = download("ZDE", "YTE", 1);
    DownloadTable::insert(first, *database);
    DownloadTable::insert(download("ZDI", "YTI", 2), *database);
    database->execute("INSERT INTO files_needing_download (id) VALUES ('YTE'), ('YTI'), ('b3RoZXI');");

    DownloadTable::deleteWithID(first.id, *database);

    auto rows = raw("SELECT id FROM files_needing_download ORDER BY id;");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(SQLite::value<std::string>(rows[0], "id"), "YTI");
    EXPECT_EQ(SQLite::value<std::string>(rows[1], "id"), "b3RoZXI");
    DownloadTable::deleteWithItemID(id("aXRlbQ"), *database);
    EXPECT_EQ(raw("SELECT id FROM files_needing_download;").size(), 1u);
}

TEST_F(TransferTableTests, DownloadQueuesFollowPathsAndTransfers) {
    const auto waiting = download("ZDE", "YTE", 10);
    const auto transferring = download("ZDI", "YTI", 10);
    const auto fetchedLate = download("ZDM", "YTM", 30, "late");
    const auto fetchedBusy = download("ZDQ", "YTQ", 5, "busy");  // a stale transfer row still names it
    const auto fetchedB = download("ZDY", "YTY", 20, "b");
    const auto fetchedA = download("ZDU", "YTU", 20, "a");
    for (const auto& d : {waiting, transferring, fetchedLate, fetchedBusy, fetchedB, fetchedA}) {
        DownloadTable::insert(d, *database);
    }
    InProgressDownloadTable::insert(transfer("dDE", transferring, 1), *database);
    InProgressDownloadTable::insert(transfer("dDI", fetchedBusy, 1), *database);

    // A download with a path is always listed; one without is listed only while nothing transfers it.
    EXPECT_EQ(DownloadTable::getAllNotDownloading(*database),
              (std::vector{fetchedBusy, waiting, fetchedA, fetchedB, fetchedLate}));
    EXPECT_EQ(DownloadTable::getFirstNeedingDecryption(*database), fetchedA);
    EXPECT_EQ(DownloadTable::getAll(*database).front(), fetchedBusy);

    DownloadTable::updateRelativePath(std::nullopt, fetchedA.id, *database);
    DownloadTable::updateRelativePath(std::nullopt, fetchedB.id, *database);
    DownloadTable::updateRelativePath(std::nullopt, fetchedLate.id, *database);
    EXPECT_EQ(DownloadTable::getFirstNeedingDecryption(*database), std::nullopt);
    EXPECT_EQ(DownloadTable::getForFileAttachmentID(id("YTU"), *database)->relativePath, std::nullopt);
}

TEST_F(TransferTableTests, OneDownloadAndOneTransferPerAttachment) {
    EXPECT_TRUE(DownloadTable::getAllAttachmentIDs(*database).empty());
    const auto first = download("ZDE", "YTE", 1);
    DownloadTable::insert(first, *database);
    EXPECT_TRUE(constraintFails([&] { DownloadTable::insert(download("ZDI", "YTE", 2), *database); }));
    DownloadTable::insertOrIgnore(download("ZDI", "YTE", 2), *database);
    EXPECT_EQ(DownloadTable::getAll(*database), std::vector{first});
    EXPECT_EQ(DownloadTable::getAllAttachmentIDs(*database), std::vector{id("YTE")});

    const auto running = transfer("dDE", first, 1);
    InProgressDownloadTable::insert(running, *database);
    auto sameAttachment = transfer("dDI", download("ZDM", "YTE", 1), 1);
    EXPECT_TRUE(constraintFails([&] { InProgressDownloadTable::insert(sameAttachment, *database); }));
    InProgressDownloadTable::insertOrIgnore(sameAttachment, *database);
    EXPECT_EQ(InProgressDownloadTable::getAll(*database), std::vector{running});
    EXPECT_EQ(InProgressDownloadTable::getForDownloadID(first.id, *database), running);
    EXPECT_EQ(InProgressDownloadTable::getForFileAttachmentID(id("YTI"), *database), std::nullopt);
}

TEST_F(TransferTableTests, IncrementsAddUpAndAMissingTransferFails) {
    const auto running = transfer("dDE", download("ZDE", "YTE", 1), 1);
    InProgressDownloadTable::insert(running, *database);

    EXPECT_EQ(InProgressDownloadTable::updateDownloadedBytesByIncrementing(0, running.id, *database), running);
    InProgressDownloadTable::updateDownloadedBytesByIncrementing(30, running.id, *database);
    EXPECT_EQ(InProgressDownloadTable::updateDownloadedBytesByIncrementing(12, running.id, *database).downloadedBytes,
              42);
    // An overflowing sum would turn the column into a real: the row's type check refuses it and keeps 42.
    EXPECT_TRUE(constraintFails([&] {
        InProgressDownloadTable::updateDownloadedBytesByIncrementing(std::numeric_limits<std::int64_t>::max(),
                                                                     running.id, *database);
    }));
    EXPECT_EQ(InProgressDownloadTable::getForID(running.id, *database)->downloadedBytes, 42);
    InProgressDownloadTable::updateTotalByteSize(500, running.id, *database);
    InProgressDownloadTable::updateDownloadedBytes(7, running.id, *database);
    auto stored = InProgressDownloadTable::getForID(running.id, *database);
    EXPECT_EQ(stored->downloadedBytes, 7);
    EXPECT_EQ(stored->totalByteSize, 500);

    try {
        InProgressDownloadTable::updateDownloadedBytesByIncrementing(1, id("bWlzc2luZw"), *database);
        FAIL() << "a missing transfer was incremented";
    } catch (const InProgressDownloadDecodingError& error) {
        EXPECT_EQ(error.errorCase(), InProgressDownloadDecodingErrorCase::couldNotFindDownloadWithID);
        EXPECT_EQ(error.id(), id("bWlzc2luZw"));
    }
}

TEST_F(TransferTableTests, TransfersOfAnItemComeNewestFirstWithTiesByDescendingID) {
    const auto a = transfer("dEE", download("ZDE", "YTE", 1), 5);
    const auto b = transfer("dEI", download("ZDI", "YTI", 1), 5);
    const auto older = transfer("dEM", download("ZDM", "YTM", 1), 1);
    for (const auto& t : {a, older, b}) InProgressDownloadTable::insert(t, *database);
    EXPECT_EQ(InProgressDownloadTable::getForItemID(id("aXRlbQ"), *database), (std::vector{b, a, older}));
    InProgressDownloadTable::deleteWithFileAttachmentID(id("YTI"), *database);
    InProgressDownloadTable::deleteWithItemID(id("b3RoZXI"), *database);
    EXPECT_EQ(InProgressDownloadTable::getForItemID(id("aXRlbQ"), *database), (std::vector{a, older}));
}

TEST_F(TransferTableTests, EncryptionsAreOnePerAttachmentAndUpdatedByRowID) {
    const InProgressEncryption encryption{id("ZTE"), id("YTE"), id("aXRlbQ"), id("c3BhY2U"), 0, 900, date(1)};
    InProgressEncryptionTable::insert(encryption, *database);
    auto second = encryption;
    second.id = id("ZTI");
    EXPECT_TRUE(constraintFails([&] { InProgressEncryptionTable::insert(second, *database); }));

    InProgressEncryptionTable::updateEncryptedBytes(300, encryption.attachmentID, *database);
    EXPECT_EQ(InProgressEncryptionTable::getAll(*database), std::vector{encryption});
    InProgressEncryptionTable::updateEncryptedBytes(300, encryption.id, *database);
    EXPECT_EQ(InProgressEncryptionTable::getForFileAttachmentID(id("YTE"), *database)->encryptedBytes, 300);

    InProgressEncryptionTable::deleteWithFileAttachmentID(id("YTE"), *database);
    EXPECT_EQ(InProgressEncryptionTable::getForFileAttachmentID(id("YTE"), *database), std::nullopt);
}

TEST_F(TransferTableTests, UploadsReadTheirMetadataAsAWholeOrNotAtAll) {
    const auto plain = upload("dTE", "YTE", 1);
    const auto streamed = upload("dTI", "YTI", 1, Models::StreamEncryptionMetadata{Data{9, 9}, 65536, 3});
    UploadTable::insert(plain, *database);
    UploadTable::insert(streamed, *database);
    EXPECT_EQ(UploadTable::getAll(*database), (std::vector{plain, streamed}));
    EXPECT_EQ(raw("SELECT header FROM uploads WHERE id='dTE';").front().at("header"), SQLite::SQLiteValue::null());

    // A partial set: a header without a chunk count, and a header stored as text.
    database->execute("UPDATE uploads SET chunk_count=NULL WHERE id='dTI';");
    EXPECT_TRUE(throwsError<Models::InitError>([&] { UploadTable::getAll(*database); }));
    database->execute("UPDATE uploads SET chunk_count=3, header='text' WHERE id='dTI';");
    EXPECT_TRUE(throwsError<Models::InitError>([&] { UploadTable::getForID(streamed.id, *database); }));
    database->execute("UPDATE uploads SET header=NULL, max_chunk_size=NULL, chunk_count=NULL WHERE id='dTI';");
    EXPECT_EQ(UploadTable::getForID(streamed.id, *database)->encryptionMetadata, std::nullopt);

    EXPECT_TRUE(constraintFails([&] { UploadTable::insert(upload("dTM", "YTE", 9), *database); }));
    EXPECT_EQ(UploadTable::getForFileAttachmentID(id("YTE"), *database), plain);
}

TEST_F(TransferTableTests, UploadsInFlightLeaveTheQueueUntilTheirRowGoes) {
    const auto b = upload("dUI", "YTI", 1);
    const auto a = upload("dUE", "YTE", 1);
    const auto later = upload("dTE", "YTM", 2);
    for (const auto& u : {b, later, a}) UploadTable::insert(u, *database);
    UploadTable::updateNextAttemptAt(date(1'000'000), later.id, *database);
    UploadTable::updateNextAttemptAt(date(1'000'000), id("bWlzc2luZw"), *database);
    auto laterPostponed = later;
    laterPostponed.nextAttemptAt = date(1'000'000);

    const auto row = sending("aVA", a, 1);
    InProgressUploadTable::insert(row, *database);
    EXPECT_EQ(UploadTable::getAllNotUploading(*database), (std::vector{b, laterPostponed}));
    InProgressUploadTable::deleteWithID(row.id, *database);
    EXPECT_EQ(UploadTable::getAllNotUploading(*database), (std::vector{a, b, laterPostponed}));

    EXPECT_TRUE(UploadTable::getAllIDsForFileAttachmentIDs({}, *database).empty());
    EXPECT_EQ(UploadTable::getAllIDsForFileAttachmentIDs({id("YTI"), id("bm9uZQ")}, *database), std::vector{b.id});
    EXPECT_TRUE(UploadTable::getForItemID(id("b3RoZXI"), *database).empty());
    UploadTable::deleteWithItemID(id("aXRlbQ"), *database);
    EXPECT_TRUE(UploadTable::getAll(*database).empty());
}

TEST_F(TransferTableTests, OneInProgressRowPerUpload) {
    const auto queued = upload("dUE", "YTE", 1);
    const auto first = sending("aVA", queued, 5);
    InProgressUploadTable::insert(first, *database);
    auto second = sending("aVE", queued, 5);
    EXPECT_TRUE(constraintFails([&] { InProgressUploadTable::insert(second, *database); }));
    EXPECT_EQ(InProgressUploadTable::getAll(*database), std::vector{first});
    InProgressUploadTable::insertOrReplace(second, *database);
    EXPECT_EQ(InProgressUploadTable::getAll(*database), std::vector{second});

    const auto other = sending("aVB", upload("dUI", "YTE", 1), 5);
    InProgressUploadTable::insert(other, *database);
    EXPECT_EQ(InProgressUploadTable::getForItemID(queued.itemID, *database), (std::vector{second, other}));
    InProgressUploadTable::updateUploadedBytes(40, second.id, *database);
    EXPECT_EQ(InProgressUploadTable::getForUploadID(queued.id, *database)->uploadedBytes, 40);
    EXPECT_EQ(InProgressUploadTable::getForUploadID(id("bm9uZQ"), *database), std::nullopt);

    EXPECT_TRUE(constraintFails([&] {
        database->execute("INSERT INTO in_progress_uploads VALUES ('eA', 'YQ', 'aQ', 'dQ', NULL, 0, 0, 't');");
    }));
    InProgressUploadTable::deleteWithFileAttachmentID(id("YTE"), *database);
    EXPECT_EQ(InProgressUploadTable::getForFileAttachmentID(id("YTE"), *database), std::nullopt);
}

}  // namespace
}  // namespace quoril::Database
