#include "ApplicationStore/Queries/SpaceAppearanceQueries.hpp"
#include "ApplicationStore/Queries/TransferQueries.hpp"

#include "Database/Publishers/PublisherTestSupport.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Platform/Reactive/Sink.hpp"

#include "ApplicationStore/Queries/QueryTestSupport.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using Testing::Values;

using Database::SpaceTable;
using Database::testing::date;
using Database::testing::id;
using Database::testing::makeSpace;
using Theme = Models::Space::Theme;

class SpaceAppearanceAndTransferQueriesTests : public Database::testing::PublisherFixture {
protected:
    SpaceAppearanceAndTransferQueriesTests() {
        auto orange = makeSpace("c3Ax", "Trip");
        orange.theme = Theme::v1(Theme::V1::orange);
        SpaceTable::insert(orange, *database);
        SpaceTable::insert(makeSpace("c3Ay", "Home"), *database);
        Database::AttachmentFileNeedingDownloadTable::createTableAndIndexes(*database);
        Database::SmartDocumentNeedingLocalLLMTable::createTableAndIndexes(*database);
    }

    void lock(const char* spaceID, const char* value) {
        database->execute(std::string("UPDATE spaces SET metadata = json_set(metadata, '$.is_locked', ") + value +
                          ") WHERE id = '" + spaceID + "';");
    }

    const Features themesOn = Features::configured(FeatureFlags::themes());
    const Features themesOff = Features::none();
};

TEST_F(SpaceAppearanceAndTransferQueriesTests, TheLockAnswersForEveryChangeAndFalseOnFailure) {
    lock("c3Ax", "1");
    Values locked(isSpaceLockedPublisher(id("c3Ax"), database));
    Values unlocked(isSpaceLockedPublisher(id("c3Ay"), database));
    Values missing(isSpaceLockedPublisher(id("bm9uZQ"), database));
    settle();
    EXPECT_EQ(locked.all(), std::vector<bool>{true});
    EXPECT_EQ(unlocked.all(), std::vector<bool>{false});
    EXPECT_EQ(missing.all(), std::vector<bool>{false});
    EXPECT_TRUE(isSpaceLocked(id("c3Ax"), *database));

    lock("c3Ay", "'yes'");  // not an integer: not locked
    settle();
    EXPECT_EQ(unlocked.all(), (std::vector<bool>{false, false})) << "equal answers are sent again";

    database->execute("DROP TABLE spaces;");
    settle();
    EXPECT_EQ(locked.all().back(), false);
    EXPECT_TRUE(locked.finished());
    EXPECT_FALSE(isSpaceLocked(id("c3Ax"), *database));
    EXPECT_FALSE(canCurrentUserDeleteSpace(id("c3Ax"), std::nullopt, *database));
    EXPECT_EQ(timeline(id("c3Ax"), *database), std::nullopt);
}

TEST_F(SpaceAppearanceAndTransferQueriesTests, ThemesShowOnlyWithTheFeature) {
    // Without the feature the database is not read at all.
    Values plain(theme(id("c3Ax"), themesOff, nullptr));
    EXPECT_EQ(plain.all(), std::vector<Theme>{Theme::default_()});
    EXPECT_TRUE(plain.finished());
    Values plainAndBackground(themeAndBackground(id("c3Ax"), themesOff, nullptr));
    EXPECT_EQ(plainAndBackground.all(),
              std::vector<Database::SpaceThemeAndBackground>({{Theme::default_(), std::nullopt, 0}}));

    Values stored(theme(id("c3Ax"), themesOn, database));
    settle();
    EXPECT_EQ(stored.all().back(), Theme::v1(Theme::V1::orange));

    iOSAppState app(Models::DayDate::fromString("2024-03-01"));
    app.spacePath = iOSAppState::SpacePath(iOSAppState::SpacePath::DaySpaceCase{
        Models::DaySpace(Models::DayDate::fromString("2024-03-01"), id("c3Ax"), false), {}});
    Values selected(themeForSelectedSpace(UIState(app), themesOn, database));
    app.spacePath.reset();
    Values nothingSelected(themeForSelectedSpace(UIState(app), themesOn, database));
    settle();
    EXPECT_EQ(selected.all().back(), Theme::v1(Theme::V1::orange));
    EXPECT_EQ(nothingSelected.all(), std::vector<Theme>{Theme::default_()});

    database->execute("DROP TABLE spaces;");
    settle();
    EXPECT_EQ(stored.all().size(), 1u) << "silent on failure";
    EXPECT_FALSE(stored.finished());
}

TEST_F(SpaceAppearanceAndTransferQueriesTests, TransferAnswersChangeOnlyWhenTheyDiffer) {
    Values downloading(isDownloadingPublisher(id("YXR0"), database));
    Values uploading(isUploadingPublisher(id("YXR0"), database));
    settle();
    EXPECT_EQ(downloading.all(), std::vector<bool>{false});
    EXPECT_FALSE(isDownloadingFileWithID(id("YXR0"), *database));

    database->execute("PRAGMA foreign_keys = OFF;");
    database->execute("INSERT INTO files_needing_download (id, priority, created_at) VALUES ('YXR0', 1, 'now');");
    const auto makeUpload = [](std::int64_t size) {
        return Models::Upload{id("dXA"), id("YXR0"), id("aXRlbQ"), size, Data(72, 1), "files/up", std::nullopt,
                              date(1), date(1)};
    };
    Database::UploadTable::insert(makeUpload(10), *database);
    settle();
    database->execute("UPDATE uploads SET total_byte_size = 20;");
    settle();
    database->execute("DELETE FROM files_needing_download;");
    settle();
    EXPECT_EQ(downloading.all(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(uploading.all(), (std::vector<bool>{false, true})) << "rewriting the row answers true once";
    EXPECT_EQ(ApplicationStore::upload(id("YXR0"), *database)->encryptedFileSize, 20);

    // After false, a failure sends nothing more and ends.
    database->execute("DROP TABLE files_needing_download;");
    settle();
    EXPECT_EQ(downloading.all(), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(downloading.finished());
    EXPECT_FALSE(isDownloadingFileWithID(id("YXR0"), *database));
}

TEST_F(SpaceAppearanceAndTransferQueriesTests, InProgressListsAreNewestFirstWithTheGreaterIdentifierOnTies) {
    for (const char* rowID : {"dTE", "dTM", "dTI"}) {
        Database::InProgressUploadTable::insert(
            {id(rowID), id("YXR0"), id("aXRlbQ"), id(rowID), "files/up", 0, 10, date(5)}, *database);
    }
    std::vector<Identifier> order;
    for (const auto& row : inProgressUploads(*database)) order.push_back(row.id);
    EXPECT_EQ(order, (std::vector<Identifier>{id("dTM"), id("dTI"), id("dTE")}));
    database->execute("DROP TABLE in_progress_uploads;");
    EXPECT_TRUE(inProgressUploads(*database).empty());
}

TEST_F(SpaceAppearanceAndTransferQueriesTests, TheOnDeviceJobNamesTheAnsweringModelBeforeTheCloudRequest) {
    using Provider = Models::SmartDocument::Provider;
    database->execute("PRAGMA foreign_keys = OFF;");
    Values provider(providerForInProgressSmartDocumentPublisher(id("YXR0"), database));
    settle();
    EXPECT_EQ(provider.all(), std::vector<std::optional<Provider>>{std::nullopt});

    const Models::SmartDocument::UserInput input{Models::SmartDocument::User::device(id("ZGV2")), "Hi"};
    const auto gptOSS = Models::LocalModel(Models::LocalFamily::Case::gptOSS);
    Database::SmartDocumentNeedingLocalLLMTable::insert(
        {id("am9i"), id("YXR0"), id("aXRlbQ"), {1, gptOSS, input, id("bXNn"), std::nullopt, "prompt", std::nullopt},
         std::nullopt, 0, date(1)},
        *database);
    const Models::SmartDocumentUpload upload{id("dXA"),
                                             id("YXR0"),
                                             id("aXRlbQ"),
                                             {1, Provider::defaultProvider(), input, id("bXNn"), std::nullopt,
                                              "prompt", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt},
                                             "uploads/dXA",
                                             10,
                                             date(1),
                                             std::nullopt};
    Database::InProgressSmartDocumentUploadTable::insert(Models::InProgressSmartDocumentUpload::make(upload, date(2)),
                                                         *database);
    settle();
    EXPECT_EQ(provider.all().back(), Provider(gptOSS));
    database->execute("DELETE FROM smart_documents_needing_local_llm;");
    settle();
    EXPECT_EQ(provider.all().back(), Provider::defaultProvider());
    database->execute("DELETE FROM in_progress_smart_document_uploads;");
    settle();
    EXPECT_EQ(provider.all().back(), std::nullopt);
    // A failing source counts as empty while the other goes on.
    database->execute("DROP TABLE smart_documents_needing_local_llm;");
    Database::InProgressSmartDocumentUploadTable::insert(Models::InProgressSmartDocumentUpload::make(upload, date(3)),
                                                         *database);
    settle();
    EXPECT_EQ(provider.all().back(), Provider::defaultProvider());
}

}  // namespace
}  // namespace quoril::ApplicationStore
