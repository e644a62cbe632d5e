#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using Models::InProgressSmartDocumentUpload;
using Models::SmartDocumentUpload;
using Models::SmartDocumentUploadMetadata;
using Retry = Models::SmartDocument::TurnRetry;

SmartDocumentUploadMetadata metadata(std::optional<Retry> retry = std::nullopt) {
    return {1,
            Models::SmartDocument::Provider::defaultProvider(),
            {Models::SmartDocument::User::device(id("ZGV2")), "Hi"},
            id("bWVzc2FnZQ"),
            std::nullopt,
            "prompt",
            "Be brief",
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::move(retry)};
}

SmartDocumentUpload queued(std::string_view uploadID, std::string_view attachmentID, std::int64_t time,
                           std::optional<Retry> retry = std::nullopt) {
    return SmartDocumentUpload{id(uploadID), id(attachmentID), id("aXRlbQ"), metadata(std::move(retry)),
                               "uploads/" + std::string(uploadID), 10, date(time), std::nullopt};
}

class SmartDocumentUploadTableTests : public DatabaseFixture {
protected:
    void SetUp() override {
        SmartDocumentUploadTable::createTableAndIndexes(*database);
        InProgressSmartDocumentUploadTable::createTableAndIndexes(*database);
    }
};

TEST_F(SmartDocumentUploadTableTests, QueueLeavesOutTurnsUnderWayOrAnsweredAndHoldsRetriesUntilDue) {
    const Retry retry{1, 3, date(1'000'000), "timeout"};
    const auto b = queued("dUI", "YTI", 5);
    const auto a = queued("dUE", "YTE", 5);
    const auto retried = queued("dUM", "YTM", 1, retry);
    const auto underWay = queued("dUQ", "YTQ", 0);
    const auto answered = queued("dUU", "YTU", 0);
    for (const auto& u : {b, retried, a, underWay, answered}) SmartDocumentUploadTable::insert(u, *database);
    InProgressSmartDocumentUploadTable::insert(InProgressSmartDocumentUpload::make(underWay, date(2)), *database);
    SmartDocumentUploadTable::updateResponseData(Data{7}, answered.id, *database);

    EXPECT_EQ(SmartDocumentUploadTable::getAllNotUploading(*database), (std::vector{retried, a, b}));
    EXPECT_EQ(SmartDocumentUploadTable::getAllReadyToUpload(date(999'999), *database), (std::vector{a, b}));
    EXPECT_EQ(SmartDocumentUploadTable::getAllReadyToUpload(date(1'000'000), *database), (std::vector{retried, a, b}));
    EXPECT_EQ(SmartDocumentUploadTable::getAllWithResponse(*database).size(), 1u);

    // Back in the queue once its transfer row goes and its response is cleared.
    InProgressSmartDocumentUploadTable::deleteWithUploadID(underWay.id, *database);
    SmartDocumentUploadTable::updateResponseData(std::nullopt, answered.id, *database);
    EXPECT_EQ(SmartDocumentUploadTable::getAllNotUploading(*database), (std::vector{underWay, answered, retried, a, b}));
}

TEST_F(SmartDocumentUploadTableTests, OneUndecodableRowDoesNotStopTheQueue) {
    const auto good = queued("dUE", "YTE", 1);
    SmartDocumentUploadTable::insert(good, *database);
    SmartDocumentUploadTable::insert(queued("dUI", "YTI", 2), *database);
    database->execute("UPDATE smart_document_uploads SET metadata='[1]' WHERE id='dUI';");
    database->execute("INSERT INTO smart_document_uploads VALUES ('not base64!', 'YTM', 'aQ', 'p', '{}', 1, "
                      "'2020-01-01T00:00:00.000000Z', NULL);");

    EXPECT_EQ(SmartDocumentUploadTable::getAllNotUploading(*database), std::vector{good});
    EXPECT_EQ(SmartDocumentUploadTable::getAllReadyToUpload(date(0), *database), std::vector{good});
    EXPECT_ANY_THROW(SmartDocumentUploadTable::getAll(*database));
    EXPECT_ANY_THROW(SmartDocumentUploadTable::getForID(id("dUI"), *database));
    EXPECT_EQ(SmartDocumentUploadTable::getAllIDsForAttachmentIDs({id("YTE"), id("YTM"), id("bm9uZQ")}, *database),
              std::vector{good.id});
    EXPECT_TRUE(SmartDocumentUploadTable::getAllIDsForAttachmentIDs({}, *database).empty());
}

TEST_F(SmartDocumentUploadTableTests, RetryIsEditedInPlaceAndRemoved) {
    const auto upload = queued("dUE", "YTE", 1);
    SmartDocumentUploadTable::insert(upload, *database);
    SmartDocumentUploadTable::updateRetry(std::nullopt, upload.id, *database);
    EXPECT_EQ(SmartDocumentUploadTable::getForID(upload.id, *database), upload);

    const Retry retry{2, 5, date(123'456'789), "rate limited"};
    SmartDocumentUploadTable::updateRetry(retry, upload.id, *database);
    auto stored = *SmartDocumentUploadTable::getForAttachmentID(upload.attachmentID, *database);
    EXPECT_EQ(stored.metadata, metadata(retry));
    SmartDocumentUploadTable::updateRetry(std::nullopt, upload.id, *database);
    EXPECT_EQ(SmartDocumentUploadTable::getForID(upload.id, *database), upload);

    // A response stored as text reads as none; a second upload of one conversation is refused.
    database->execute("UPDATE smart_document_uploads SET response_data='text';");
    EXPECT_EQ(SmartDocumentUploadTable::getForID(upload.id, *database)->responseData, std::nullopt);
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>(
        [&] { SmartDocumentUploadTable::insert(queued("dUI", "YTE", 2), *database); }));
    EXPECT_EQ(SmartDocumentUploadTable::getForAttachmentID(id("bm9uZQ"), *database), std::nullopt);
}

TEST_F(SmartDocumentUploadTableTests, StreamedChunksAreAppendedInOrder) {
    auto row = InProgressSmartDocumentUpload::make(queued("dUE", "YTE", 1), date(3));
    InProgressSmartDocumentUploadTable::insert(row, *database);
    EXPECT_EQ(InProgressSmartDocumentUploadTable::getForID(row.id, *database)->streamingContent, std::nullopt);

    InProgressSmartDocumentUploadTable::appendStreamingContent("Hel", row.id, *database);
    InProgressSmartDocumentUploadTable::appendStreamingContent("lo", row.id, *database);
    InProgressSmartDocumentUploadTable::appendStreamingContent("lost", id("bm9uZQ"), *database);
    InProgressSmartDocumentUploadTable::appendStreamingContentForAttachmentID("!", row.attachmentID, *database);
    EXPECT_EQ(InProgressSmartDocumentUploadTable::getForUploadID(row.uploadID, *database)->streamingContent, "Hello!");

    database->execute("UPDATE in_progress_smart_document_uploads SET streaming_content=x'35';");
    EXPECT_EQ(InProgressSmartDocumentUploadTable::getForAttachmentID(row.attachmentID, *database)->streamingContent,
              std::nullopt);

    auto again = InProgressSmartDocumentUpload::make(queued("dUE", "YTE", 1), date(4));
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] { InProgressSmartDocumentUploadTable::insert(again, *database); }));
    InProgressSmartDocumentUploadTable::insertOrReplace(again, *database);
    EXPECT_EQ(InProgressSmartDocumentUploadTable::getAll(*database), std::vector{again});
    InProgressSmartDocumentUploadTable::deleteWithItemID(again.itemID, *database);
    EXPECT_TRUE(InProgressSmartDocumentUploadTable::getForItemID(again.itemID, *database).empty());
}

}  // namespace
}  // namespace quoril::Database
