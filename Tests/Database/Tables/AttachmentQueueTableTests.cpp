#include "Database/AttachmentTestSupport.hpp"
#include "Database/DatabaseLimit.hpp"
#include "Platform/Log/Logger.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database::testing {
namespace {

using Downloads = AttachmentFileNeedingDownloadTable;
using Jobs = AttachmentNeedingProcessingTable;
using Kind = Models::AttachmentNeedingProcessing::Kind;
using State = Models::AttachmentFile::State;

class FilesNeedingDownloadTest : public AttachmentFixture {
protected:
    // An original of item "aXQx" with a file not yet on this device.
    Models::Attachment stored(std::string_view attachmentID, std::optional<std::string> path = std::nullopt) {
        auto attachment = attachmentRecord(attachmentID, "aXQx");
        attachment.file = attachmentFile(attachmentID, std::move(path));
        AttachmentTable::insert(attachment, *database);
        return attachment;
    }
    std::vector<std::pair<std::string, std::int64_t>> queue() {
        std::vector<std::pair<std::string, std::int64_t>> rows;
        for (const auto& entry : Downloads::getHighestPriority(*database)) {
            rows.emplace_back(entry.id.base64URLEncodedString(), entry.priority);
        }
        return rows;
    }
};

TEST_F(FilesNeedingDownloadTest, EntriesAreMadeOnlyForCompleteRemoteFilesWithinTheSize) {
    struct Case {
        const char* name;
        std::optional<std::string> path;
        std::int64_t size;
        State state;
        bool child;
        std::optional<std::int64_t> priority;
    };
    for (const auto& c : std::vector<Case>{{"exactly max size", std::nullopt, 100, State::complete, false, 0},
                                           {"child", std::nullopt, 100, State::complete, true, 1},
                                           {"one byte more", std::nullopt, 101, State::complete, false, std::nullopt},
                                           {"incomplete", std::nullopt, 1, State::incomplete, false, std::nullopt},
                                           {"cancelled", std::nullopt, 1, State::cancelled, false, std::nullopt},
                                           {"downloaded", "a/b", 1, State::complete, false, std::nullopt}}) {
        auto attachment = attachmentRecord("YWFh", "aXQx");
        if (c.child) attachment.parentID = id("cGFy");
        attachment.file = attachmentFile("YWFh", c.path, c.size);
        attachment.file->state = c.state;
        const auto entry = Downloads::make(attachment, 100);
        EXPECT_EQ(entry ? std::optional(entry->priority) : std::nullopt, c.priority) << c.name;
        // The user's request ignores state, size and local copy.
        EXPECT_EQ(Downloads::userInitialiated(attachment)->priority, 4) << c.name;
        EXPECT_TRUE(Downloads::isUserInitiated(*Downloads::userInitialiated(attachment)));
    }
    const auto withoutFile = attachmentRecord("YWFh", "aXQx");
    EXPECT_FALSE(Downloads::make(withoutFile, 100));
    EXPECT_FALSE(Downloads::userInitialiated(withoutFile));
    EXPECT_FALSE(Downloads::isUserInitiated({id("YWFh"), 3, date(1)}));
}

TEST_F(FilesNeedingDownloadTest, QueueOrderOverwritesAndConstraints) {
    for (auto name : {"YWFh", "YmJi", "Y2Nj", "ZGRk", "ZWVl"}) stored(name);
    EXPECT_EQ(Downloads::getCount(*database), 0);
    Downloads::insert({id("YWFh"), 1, date(20)}, *database);
    Downloads::insert({id("YmJi"), 4, date(10)}, *database);
    Downloads::insert({id("Y2Nj"), 1, date(30)}, *database);
    Downloads::insert({id("ZWVl"), 1, date(20)}, *database);
    EXPECT_EQ(queue(),
              (std::vector<std::pair<std::string, std::int64_t>>{{"YmJi", 4}, {"Y2Nj", 1}, {"YWFh", 1}, {"ZWVl", 1}}));
    EXPECT_EQ(Downloads::getCount(*database), 4);

    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] { Downloads::insert({id("YWFh"), 2, date(1)}, *database); }));
    // No file row: the foreign key refuses even the overwriting form.
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] { Downloads::insertUserInitiated(id("bm9uZQ"), *database); }));

    // A thumbnail queued after the user's request takes its place whole: the request is demoted.
    Downloads::insertUserInitiated(id("ZGRk"), *database);
    const auto requested = Downloads::getForID(id("ZGRk"), *database);
    Downloads::insertThumbnail(id("ZGRk"), false, *database);
    const auto demoted = Downloads::getForID(id("ZGRk"), *database);
    EXPECT_EQ(requested->priority, 4);
    EXPECT_EQ(demoted->priority, 1);
    EXPECT_GE(demoted->createdAt, requested->createdAt);
    for (auto [visible, priority] : {std::pair{true, 3}, std::pair{false, 1}}) {
        Downloads::insertThumbnail(id("ZGRk"), visible, *database);
        EXPECT_EQ(Downloads::getForID(id("ZGRk"), *database)->priority, priority);
    }
    for (auto [visible, priority] : {std::pair{true, 2}, std::pair{false, 0}}) {
        Downloads::insertOriginal(id("ZGRk"), visible, *database);
        EXPECT_EQ(Downloads::getForID(id("ZGRk"), *database)->priority, priority);
    }
    EXPECT_EQ(Downloads::getCount(*database), 5);
}

TEST_F(FilesNeedingDownloadTest, RowsGoWithTheirDownloadAndWithTheirAttachment) {
    const auto first = stored("YWFh");
    const auto second = stored("YmJi");
    stored("Y2Nj");
    for (auto name : {"YWFh", "YmJi", "Y2Nj"}) Downloads::insertOriginal(id(name), true, *database);
    DownloadTable::insert(*Models::Download::make(first), *database);
    DownloadTable::insert(*Models::Download::make(second), *database);

    DownloadTable::deleteWithFileAttachmentID(first.id, *database);
    EXPECT_EQ(ids(Downloads::getAll(*database)), (std::vector<std::string>{"YmJi", "Y2Nj"}));
    AttachmentTable::deleteWithID(id("Y2Nj"), *database);
    EXPECT_EQ(ids(Downloads::getAll(*database)), std::vector<std::string>{"YmJi"});
    DownloadTable::deleteWithItemID(second.itemID, *database);
    EXPECT_EQ(Downloads::getCount(*database), 0);
}

TEST_F(FilesNeedingDownloadTest, AttachmentsAreQueuedOnlyWhenTheyQualify) {
    stored("YWFh");
    stored("YmJi", "local/path");
    for (auto name : {"YWFh", "YmJi", "bm9uZQ"}) Downloads::insertAttachmentWithIDIfNeeded(id(name), 10, *database);
    EXPECT_EQ(queue(), (std::vector<std::pair<std::string, std::int64_t>>{{"YWFh", 0}}));
    Downloads::insertAttachmentWithIDIfNeeded(id("YWFh"), 9, *database);  // too large now: the entry stays
    EXPECT_EQ(Downloads::getCount(*database), 1);
}

TEST_F(FilesNeedingDownloadTest, UndownloadedThumbnailsOfRecentItems) {
    insertSpaceAndTimeline();
    // Items 1 to 3, item 3 the newest; each original has a thumbnail child.
    for (int n = 1; n <= 3; ++n) {
        const std::string item = "aXQ" + std::to_string(n);
        insertMember(item, "2024-0" + std::to_string(n));
        auto original = attachmentRecord("b3J" + std::to_string(n), item);
        AttachmentTable::insert(original, *database);
        AttachmentTable::insert(childRecord("dGh" + std::to_string(n), original, AttachmentType::Case::thumbnail,
                                            std::optional<std::string>{}),
                                *database);
    }
    // Item 3 also has a downloaded thumbnail, an icon and a thumbnail of a child: none of them count.
    const auto original3 = *AttachmentTable::getForID(id("b3J3"), *database);
    AttachmentTable::insert(childRecord("ZG9u", original3, AttachmentType::Case::thumbnail, "on/disk"), *database);
    const auto icon = childRecord("aWNv", original3, AttachmentType::Case::icon, std::optional<std::string>{});
    AttachmentTable::insert(icon, *database);
    AttachmentTable::insert(childRecord("Z3Jk", icon, AttachmentType::Case::thumbnail, std::optional<std::string>{}),
                            *database);

    EXPECT_EQ(ids(Downloads::getUndownloadedThumbnailFileIDsForTimelineID(id("dGw"), 2, *database)),
              (std::vector<std::string>{"dGh3", "dGh2"}));
    EXPECT_TRUE(Downloads::getUndownloadedThumbnailFileIDsForTimelineID(id("dGw"), 0, *database).empty());
    EXPECT_TRUE(Downloads::getUndownloadedThumbnailFileIDsForTimelineID(id("b3RoZXI"), 5, *database).empty());
    EXPECT_TRUE(throwsError<DatabaseLimitError>(
        [&] { Downloads::getUndownloadedThumbnailFileIDsForTimelineID(id("dGw"), -1, *database); }));
    EXPECT_TRUE(throwsError<DatabaseLimitError>(
        [&] { Downloads::queueThumbnailDownloadsForRecentItems({id("dGw")}, -1, *database); }));
    EXPECT_EQ(Downloads::getCount(*database), 0);

    auto forItems = ids(Downloads::getUndownloadedThumbnailFileIDsForItemIDs({id("aXQ1"), id("aXQ3")}, *database));
    std::sort(forItems.begin(), forItems.end());
    EXPECT_EQ(forItems, (std::vector<std::string>{"dGh1", "dGh3"}));
    EXPECT_TRUE(Downloads::getUndownloadedThumbnailFileIDsForItemIDs({}, *database).empty());

    Downloads::insertUserInitiated(id("dGh1"), *database);
    Downloads::queueThumbnailDownloadsForRecentItems({id("dGw"), id("b3RoZXI")}, 5, *database);
    EXPECT_EQ(queue(), (std::vector<std::pair<std::string, std::int64_t>>{{"dGh1", 1}, {"dGh2", 1}, {"dGh3", 1}}));
}

class AttachmentsNeedingProcessingTest : public AttachmentFixture {
protected:
    std::vector<std::string> kinds(std::string_view attachmentID) {
        std::vector<std::string> texts;
        for (const auto& row : raw("SELECT kind FROM attachments_needing_processing WHERE id='" +
                                   std::string(attachmentID) + "' ORDER BY kind;")) {
            texts.push_back(SQLite::value<std::string>(row, "kind"));
        }
        return texts;
    }
    void job(std::string_view attachmentID, Kind kind, std::int64_t at) {
        Jobs::insert({id(attachmentID), kind, date(at)}, *database);
    }
};

TEST_F(AttachmentsNeedingProcessingTest, OneJobPerKindInQueueOrder) {
    for (auto name : {"YWFh", "YmJi", "Y2Nj"}) AttachmentTable::insert(attachmentRecord(name, "aXQx"), *database);
    Jobs::insertThumbnail(id("YWFh"), *database);
    const auto first = Jobs::getForID(id("YWFh"), Kind::thumbnail, *database);
    Jobs::insertThumbnail(id("YWFh"), *database);
    EXPECT_EQ(Jobs::getAllNeedingThumbnail(*database), std::vector{*first});
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] { job("YWFh", Kind::thumbnail, 1); }));
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] { Jobs::insertThumbnail(id("bm9uZQ"), *database); }));

    Jobs::deleteWithID(id("YWFh"), *database);
    job("YmJi", Kind::thumbnail, 20);
    job("YWFh", Kind::thumbnail, 20);
    job("Y2Nj", Kind::thumbnail, 10);
    job("YmJi", Kind::searchIndexing, 20);
    job("YWFh", Kind::searchIndexing, 20);
    job("Y2Nj", Kind::searchIndexing, 10);
    EXPECT_EQ(ids(Jobs::getAllNeedingThumbnail(*database)), (std::vector<std::string>{"Y2Nj", "YWFh", "YmJi"}));
    EXPECT_EQ(ids(Jobs::getAllNeedingSearchIndexing(*database)), (std::vector<std::string>{"YWFh", "YmJi", "Y2Nj"}));

    // Five kinds for one attachment; each read and delete by kind touches its own kind only.
    Jobs::insertAdvancedTextExtraction(id("YWFh"), *database);
    Jobs::insertBackgroundSmartRename(id("YWFh"), *database);
    Jobs::insertBasicTextExtraction(id("YWFh"), *database);
    EXPECT_EQ(kinds("YWFh"), (std::vector<std::string>{"advanced_text_extraction", "background_smart_rename",
                                                       "search_indexing", "text_extraction", "thumbnail"}));
    EXPECT_EQ(ids(Jobs::getAllNeedingAdvancedTextExtraction(*database)), std::vector<std::string>{"YWFh"});
    EXPECT_EQ(ids(Jobs::getAllNeedingBackgroundSmartRename(*database)), std::vector<std::string>{"YWFh"});
    EXPECT_EQ(ids(Jobs::getAllNeedingBasicTextExtraction(*database)), std::vector<std::string>{"YWFh"});
    Jobs::deleteThumbnailWithID(id("YWFh"), *database);
    Jobs::deleteThumbnailWithID(id("YWFh"), *database);
    EXPECT_FALSE(Jobs::getForID(id("YWFh"), Kind::thumbnail, *database));
    EXPECT_EQ(kinds("YWFh").size(), 4u);
    EXPECT_EQ(kinds("YmJi").size(), 2u);
    Jobs::deleteAll(Kind::searchIndexing, *database);
    EXPECT_TRUE(Jobs::getAllNeedingSearchIndexing(*database).empty());
    Jobs::deleteAllNeedingBackgroundSmartRename(*database);
    Jobs::deleteAdvancedTextExtractionWithID(id("YWFh"), *database);
    EXPECT_EQ(kinds("YWFh"), std::vector<std::string>{"text_extraction"});
    // The attachment's jobs go with it.
    AttachmentTable::deleteWithID(id("YWFh"), *database);
    EXPECT_TRUE(kinds("YWFh").empty());
    Jobs::deleteWithID(id("YmJi"), *database);
    EXPECT_TRUE(kinds("YmJi").empty());
}

TEST_F(AttachmentsNeedingProcessingTest, ABadRowIsSkippedByTheQueueButFailsTheRecordReads) {
    for (auto name : {"YWFh", "YmJi"}) AttachmentTable::insert(attachmentRecord(name, "aXQx"), *database);
    job("YWFh", Kind::thumbnail, 10);
    job("YmJi", Kind::thumbnail, 20);
    database->execute("UPDATE attachments_needing_processing SET created_at='not a date' WHERE id='YWFh';");
    job("YWFh", Kind::searchIndexing, 5);
    database->execute("UPDATE attachments_needing_processing SET kind='preview' WHERE kind='search_indexing';");

    LogCapture capture;
    EXPECT_EQ(ids(Jobs::getAllNeedingThumbnail(*database)), std::vector<std::string>{"YmJi"});
    EXPECT_TRUE(capture.contains("attachment-needing-processing-skipped"));
    EXPECT_TRUE(capture.contains("YWFh"));
    EXPECT_TRUE(throwsError<std::exception>([&] { Jobs::getAll(*database); }));
    EXPECT_TRUE(throwsError<std::exception>([&] { Jobs::getForID(id("YWFh"), Kind::thumbnail, *database); }));
    database->execute("UPDATE attachments_needing_processing SET created_at='2024-01-01T00:00:00.000000Z';");
    try {
        Jobs::getAll(*database);
        ADD_FAILURE() << "an unknown kind decoded";
    } catch (const SQLite::SQLiteError& error) {
        EXPECT_EQ(error.rawValue(), SQLite::SQLiteError::mismatch.rawValue());
    }
}

TEST_F(AttachmentsNeedingProcessingTest, SearchIndexingBatchIsAllOrNothing) {
    for (auto name : {"YWFh", "YmJi"}) AttachmentTable::insert(attachmentRecord(name, "aXQx"), *database);
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] {
        Jobs::insertSearchIndexing(std::vector{id("YWFh"), id("bm9uZQ"), id("YmJi")}, *database);
    }));
    EXPECT_TRUE(Jobs::getAll(*database).empty());
    Jobs::insertSearchIndexing(std::vector{id("YWFh"), id("YmJi")}, *database);
    EXPECT_EQ(Jobs::getAll(*database).size(), 2u);
}

TEST_F(AttachmentsNeedingProcessingTest, JobsAreQueuedOnlyWhenNeeded) {
    using Encrypted = Models::AttachmentEncryptedMetadata;
    const auto note = [] {
        auto attachment = attachmentRecord("bm90", "aXQx", AttachmentType::Case::note);
        attachment.encryptedMetadata = Encrypted::note("n", "text");
        return attachment;
    }();
    AttachmentTable::insert(note, *database);
    auto file = attachmentRecord("Zmls", "aXQx");
    AttachmentTable::insert(file, *database);
    ItemTable::insert(itemRecord("aXQx"), *database);

    for (const auto& unknown : {id("bm9uZQ")}) {
        Jobs::insertBackgroundSmartRenameIfNeeded(unknown, *database);
        Jobs::insertSearchIndexingIfNeeded(unknown, *database);
        Jobs::insertTextExtractionIfNeeded(unknown, *database);
        Jobs::insertThumbnailIfNeeded(unknown, *database);
    }
    EXPECT_TRUE(Jobs::getAll(*database).empty());

    Jobs::insertBackgroundSmartRenameIfNeeded(note.id, *database);
    Jobs::insertBackgroundSmartRenameIfNeeded(file.id, *database);
    EXPECT_EQ(ids(Jobs::getAllNeedingBackgroundSmartRename(*database)), std::vector<std::string>{"bm90"});
    Jobs::insertSearchIndexingIfNeeded(note.id, *database);
    EXPECT_EQ(ids(Jobs::getAllNeedingSearchIndexing(*database)),
              note.canIndexForSearch() ? std::vector<std::string>{"bm90"} : std::vector<std::string>{});

    // Thumbnails: a note or a child never; an original whose item has quality 0 or none, until it has one.
    Jobs::insertThumbnailIfNeeded(note.id, *database);
    const auto child = childRecord("Y2hp", file, AttachmentType::Case::image, std::nullopt);
    AttachmentTable::insert(child, *database);
    Jobs::insertThumbnailIfNeeded(child.id, *database);
    EXPECT_TRUE(Jobs::getAllNeedingThumbnail(*database).empty());
    struct Case {
        JSON quality;
        bool queued;
    };
    for (const auto& c : std::vector<Case>{{JSON(), true},
                                           {JSON(0), true},
                                           {JSON(0.7), true},
                                           {JSON("2"), true},
                                           {JSON(1), false},
                                           {JSON(1e300), false}}) {
        auto metadata = JSON::dictionary({{"version", 1}});
        if (!c.quality.isNull()) metadata.set("thumbnail_quality", c.quality);
        database->write("UPDATE items SET encrypted_metadata=:m;", {{"m", SQLite::sqliteValue(metadata.encode())}});
        Jobs::deleteAll(Kind::thumbnail, *database);
        Jobs::insertThumbnailIfNeeded(file.id, *database);
        EXPECT_EQ(Jobs::getAllNeedingThumbnail(*database).size(), c.queued ? 1u : 0u) << metadata.encode();
    }
    Jobs::deleteAll(Kind::thumbnail, *database);
    AttachmentTable::insert(childRecord("dGh1", file, AttachmentType::Case::thumbnail, std::optional<std::string>{}),
                            *database);
    database->write("UPDATE items SET encrypted_metadata='{\"version\":1}';");
    Jobs::insertThumbnailIfNeeded(file.id, *database);
    EXPECT_TRUE(Jobs::getAllNeedingThumbnail(*database).empty());
}

TEST_F(AttachmentsNeedingProcessingTest, TextExtractionFollowsTheItemsRecordOfEarlierAttempts) {
    auto image = attachmentRecord("aW1n", "aXQx", AttachmentType::Case::image);
    image.file = attachmentFile("aW1n", "on/disk");
    AttachmentTable::insert(image, *database);
    Jobs::insertTextExtractionIfNeeded(image.id, *database);  // no item: nothing
    EXPECT_TRUE(Jobs::getAll(*database).empty());
    ItemTable::insert(itemRecord("aXQx"), *database);

    struct Case {
        JSON quality;
        JSON attempted;
        bool extractedChild;
        std::vector<std::string> queued;
    };
    const std::vector<std::string> both{"advanced_text_extraction", "text_extraction"};
    for (const auto& c : std::vector<Case>{{JSON(), JSON(), false, both},
                                           {JSON(1), JSON(false), false, both},
                                           {JSON("3"), JSON("true"), false, both},
                                           {JSON(2), JSON(true), false, {}},
                                           {JSON(2.9), JSON(), false, {"text_extraction"}},
                                           {JSON(1), JSON(), true, {"advanced_text_extraction"}}}) {
        auto metadata = JSON::dictionary({{"version", 1}});
        if (!c.quality.isNull()) metadata.set("text_extraction_quality", c.quality);
        if (!c.attempted.isNull()) metadata.set("has_attempted_text_extraction", c.attempted);
        database->write("UPDATE items SET encrypted_metadata=:m;", {{"m", SQLite::sqliteValue(metadata.encode())}});
        if (c.extractedChild) {
            auto text = childRecord("dGV4", image, AttachmentType::Case::extractedText, std::nullopt);
            text.encryptedMetadata = Models::AttachmentEncryptedMetadata::extractedText("words", "basic");
            AttachmentTable::insert(text, *database);
        }
        Jobs::deleteWithID(image.id, *database);
        Jobs::insertTextExtractionIfNeeded(image.id, *database);
        EXPECT_EQ(kinds("aW1n"), c.queued) << metadata.encode();
    }

    // An attachment that cannot extract text (no local copy) gets no job.
    auto remote = attachmentRecord("cmVt", "aXQx", AttachmentType::Case::image);
    remote.file = attachmentFile("cmVt", std::nullopt);
    AttachmentTable::insert(remote, *database);
    Jobs::insertTextExtractionIfNeeded(remote.id, *database);
    EXPECT_TRUE(kinds("cmVt").empty());
}

}  // namespace
}  // namespace quoril::Database::testing
