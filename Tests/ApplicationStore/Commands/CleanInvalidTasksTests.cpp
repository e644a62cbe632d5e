#include "ApplicationStore/Commands/CleanInvalidTasks.hpp"

#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

Models::SmartDocumentUpload smartDocumentUpload() {
    Models::SmartDocumentUploadMetadata metadata{1,
                                                 Models::SmartDocument::Provider::defaultProvider(),
                                                 {Models::SmartDocument::User::device(Identifier::random(16)), "Hi"},
                                                 Identifier::random(16),
                                                 std::nullopt,
                                                 "prompt",
                                                 std::nullopt,
                                                 std::nullopt,
                                                 std::nullopt,
                                                 std::nullopt,
                                                 std::nullopt,
                                                 std::nullopt};
    return Models::SmartDocumentUpload{Identifier::random(16), Identifier::random(16), Identifier::random(16),
                                       metadata, "uploads/turn", 10, Date{}, std::nullopt};
}

HTTPClient::HTTPClient reporting(std::vector<Identifier> uploads, std::vector<Identifier> downloads) {
    auto client = HTTPClient::HTTPClient::noop();
    client.inProgressUploadIDs = [uploads]() -> Task<std::vector<Identifier>> { co_return uploads; };
    client.inProgressDownloadIDs = [downloads]() -> Task<std::vector<Identifier>> { co_return downloads; };
    return client;
}

TEST(CleanInvalidTasks, RecordsWithoutALiveTaskOfTheirKindAreDeleted) {
    auto database = Database::ApplicationDatabase::inMemory();
    // The records name attachments and items this test does not make.
    database->execute("PRAGMA foreign_keys = OFF;");
    auto upload = [] {
        return Models::InProgressUpload{Identifier::random(16), Identifier::random(16), Identifier::random(16),
                                        Identifier::random(16), "uploads/body", 0, 10, Date{}};
    };
    const auto running = upload();
    const auto stale = upload();
    const Models::InProgressDownload download{Identifier::random(16), Identifier::random(16), Identifier::random(16),
                                              Identifier::random(16), 0, 0, Date{}};
    const auto turn = Models::InProgressSmartDocumentUpload::make(smartDocumentUpload(), Date{});
    Database::InProgressUploadTable::insert(running, *database);
    Database::InProgressUploadTable::insert(stale, *database);
    Database::InProgressDownloadTable::insert(download, *database);
    Database::InProgressSmartDocumentUploadTable::insert(turn, *database);

    // The smart-document turn's identifier in the upload list does not keep its record.
    MainLoop::runUntilComplete(cleanInvalidTasks(database, reporting({running.id, turn.id}, {})));
    EXPECT_TRUE(Database::InProgressUploadTable::getForID(running.id, *database));
    EXPECT_FALSE(Database::InProgressUploadTable::getForID(stale.id, *database));
    EXPECT_FALSE(Database::InProgressDownloadTable::getForID(download.id, *database));
    EXPECT_FALSE(Database::InProgressSmartDocumentUploadTable::getForID(turn.id, *database));

    // Nothing left to clean: the clean-up still runs and keeps what is live.
    MainLoop::runUntilComplete(cleanInvalidTasks(database, reporting({running.id}, {})));
    EXPECT_TRUE(Database::InProgressUploadTable::getForID(running.id, *database));
}

}  // namespace
}  // namespace quoril::ApplicationStore
