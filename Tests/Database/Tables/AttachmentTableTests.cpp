#include "Database/Tables/AttachmentTable.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database::testing {
namespace {

using Models::Attachment;
using Models::AttachmentFile;
using UTTypeExtensions::UTType;

AttachmentFile file(std::optional<std::string> relativePath, std::int64_t size = 10) {
    return AttachmentFile{id("YXR0"), UTType::png(),          size, AttachmentFile::State::complete, Data{9, 9},
                          65536,      1,                      std::move(relativePath), date(5'000'000)};
}

Attachment attachment(std::int64_t generation, std::optional<AttachmentFile> withFile = std::nullopt) {
    return Attachment{id("YXR0"),
                      id("aXRlbQ"),
                      id("ZGV2"),
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      generation,
                      Data(32, 0x5E),
                      Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file,
                                                 std::nullopt, std::nullopt, std::nullopt),
                      Models::AttachmentEncryptedMetadata::file("a"),
                      Attachment::UploadEncodingState::started,
                      date(1'000'000),
                      date(2'000'000),
                      std::nullopt,
                      false,
                      std::move(withFile),
                      std::nullopt,
                      1,
                      {}};
}

class AttachmentTableTest : public DatabaseFixture {
protected:
    AttachmentTableTest() {
        AttachmentTable::createTableAndIndexes(*database);
        AttachmentFileTable::createTableAndIndexes(*database);
    }
    std::optional<Attachment> stored() { return AttachmentTable::getForID(id("YXR0"), *database); }
};

TEST_F(AttachmentTableTest, AttachmentsReadBackWithTheirFileLinksCompareBaseAndSealedKey) {
    auto plain = attachment(1);
    AttachmentTable::insert(plain, *database);
    EXPECT_EQ(stored(), plain);
    EXPECT_FALSE(AttachmentFileTable::fileExistsWithID(plain.id, *database));
    EXPECT_EQ(raw("SELECT links, compare_base FROM attachments;").front().at("links"), SQLite::SQLiteValue::null());

    AttachmentTable::deleteWithID(plain.id, *database);
    auto full = attachment(2, file("a/b"));
    full.links = {{id("aQ"), id("YQ")}};
    full.compareBase = Attachment::CompareBase{full.metadata, full.encryptedMetadata, {}};
    full.parentID = id("cGFy");
    full.localViewedAt = date(3'000'000);
    full.needsPeriodicUpdate = true;
    AttachmentTable::insert(full, *database);
    EXPECT_EQ(stored(), full);
    EXPECT_EQ(AttachmentTable::getAll(*database), std::vector<Attachment>{full});
    EXPECT_TRUE(AttachmentTable::attachmentExistsWithID(full.id, *database));
    EXPECT_FALSE(AttachmentTable::attachmentExistsWithID(id("b3RoZXI"), *database));

    const auto row = raw("SELECT key, compare_base FROM attachments;").front();
    EXPECT_NE(row.at("key"), SQLite::SQLiteValue::data(full.key));
    EXPECT_TRUE(KeyMaterial::isSealed(*row.at("key").dataValue()));
    EXPECT_NE(row.at("compare_base").stringValue()->find("\"links\":\"[]\""), std::string::npos);

    // A row written before keys were sealed reads as plain.
    database->write("UPDATE attachments SET key=:key;", {{"key", SQLite::SQLiteValue::data(full.key)}});
    EXPECT_EQ(stored()->key, full.key);

    // The insert of an existing identifier fails and changes nothing; insert-or-ignore changes nothing.
    auto other = attachment(9, file(std::nullopt, 99));
    EXPECT_ANY_THROW(AttachmentTable::insert(other, *database));
    AttachmentTable::insertOrIgnore(other, *database);
    EXPECT_EQ(stored(), full);

    // Deleting the attachment takes its file with it.
    AttachmentTable::deleteWithID(full.id, *database);
    EXPECT_TRUE(raw("SELECT id FROM files;").empty());
}

// A copy that is not newer leaves the attachment and its file alone; a newer one replaces both, keeping
// what only this device knows (local path, parent, UI version, viewing and upload state).
TEST_F(AttachmentTableTest, UpsertChangesTheRowAndItsFileOnlyForANewerGeneration) {
    auto first = attachment(5, file("a/b"));
    first.uiVersion = 7;
    first.parentID = id("cGFy");
    first.localViewedAt = date(3'000'000);
    first.uploadEncodingState = Attachment::UploadEncodingState::finished;
    AttachmentTable::upsert(first, *database);
    ASSERT_EQ(stored(), first);

    struct Case {
        std::int64_t generation;
        std::optional<AttachmentFile> file;
        std::optional<std::int64_t> storedSize;  // none: the file row is gone
        std::int64_t storedGeneration;
    };
    for (const auto& step : std::vector<Case>{{5, std::nullopt, 10, 5},
                                              {4, file(std::nullopt, 44), 10, 5},
                                              {6, file(std::nullopt, 66), 66, 6},
                                              {6, std::nullopt, 66, 6},
                                              {7, std::nullopt, std::nullopt, 7}}) {
        auto incoming = attachment(step.generation, step.file);
        incoming.uiVersion = 1;
        AttachmentTable::upsert(incoming, *database);
        const auto now = stored();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->generation, step.storedGeneration) << step.generation;
        EXPECT_EQ(now->file ? std::optional(now->file->size) : std::nullopt, step.storedSize) << step.generation;
        if (now->file) {
            EXPECT_EQ(now->file->relativePath, "a/b");
        }
        EXPECT_EQ(now->uiVersion, 7);
        EXPECT_EQ(now->parentID, id("cGFy"));
        EXPECT_EQ(now->localViewedAt, date(3'000'000));
        EXPECT_EQ(now->uploadEncodingState, Attachment::UploadEncodingState::finished);
    }
}

TEST_F(AttachmentTableTest, RowsThatDoNotDecode) {
    AttachmentTable::insert(attachment(1, file("p")), *database);
    const auto readFails = [&](const std::string& update) {
        database->write(update);
        return throwsError<std::exception>([&] { stored(); });
    };
    EXPECT_TRUE(throwsError<AttachmentCodingError>([&] {
        database->write("UPDATE attachments SET upload_encoding_state='Started';");
        stored();
    }));
    database->write("UPDATE attachments SET upload_encoding_state='started';");
    EXPECT_TRUE(throwsError<AttachmentCodingError>([&] {
        database->write("UPDATE attachments SET compare_base='[]';");
        stored();
    }));
    EXPECT_TRUE(throwsError<AttachmentCodingError>([&] {
        database->write("UPDATE attachments SET compare_base='{\"metadata\":1,\"encrypted_metadata\":\"{}\"}';");
        stored();
    }));
    database->write("UPDATE attachments SET compare_base=NULL, created_by_account_id='not base64!';");
    EXPECT_EQ(stored()->createdByAccountID, std::nullopt);
    EXPECT_TRUE(throwsError<Identifier::Error>([&] {
        database->write("UPDATE attachments SET item_id='not base64!';");
        stored();
    }));
    database->write("UPDATE attachments SET item_id='aXRlbQ';");

    // Files: an unknown content type reads as a type of its own; a state that is not one of the three fails.
    database->write("UPDATE files SET kind='com.example.new-format';");
    EXPECT_EQ(stored()->file->kind.identifier(), "com.example.new-format");
    EXPECT_TRUE(stored()->file->kind.conforms(UTType::data()));
    EXPECT_TRUE(throwsError<AttachmentFileInitializationError>([&] {
        database->write("UPDATE files SET kind='';");
        AttachmentFileTable::getAll(*database);
    }));
    database->write("UPDATE files SET kind='public.png';");
    for (const char* state : {"'complete '", "'done'"}) {
        EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] {
            database->write(std::string("UPDATE files SET state=") + state + ";");
            AttachmentFileTable::getAll(*database);
        })) << state;
    }
    EXPECT_FALSE(readFails("UPDATE files SET state='cancelled';"));
}

TEST_F(AttachmentTableTest, FileRowsKeepTheirLocalPathAndListDownloadedFiles) {
    AttachmentTable::insert(attachment(1), *database);
    EXPECT_FALSE(AttachmentFileTable::fileExistsWithID(id("YXR0"), *database));
    AttachmentFileTable::upsert(file("a/b"), *database);
    AttachmentFileTable::upsert(file(std::nullopt, 20), *database);
    auto read = AttachmentFileTable::getForAttachmentID(id("YXR0"), *database);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->relativePath, "a/b");
    EXPECT_EQ(read->size, 20);
    EXPECT_ANY_THROW(AttachmentFileTable::insert(file(std::nullopt), *database));
    AttachmentFileTable::insertOrIgnore(file(std::nullopt, 30), *database);
    EXPECT_EQ(AttachmentFileTable::getAll(*database).front().size, 20);

    const auto downloaded = AttachmentFileTable::getDownloadedFilesWithIDs({id("YXR0"), id("b3RoZXI")});
    EXPECT_EQ(downloaded,
              "SELECT id, relative_path\nFROM files\nWHERE relative_path IS NOT NULL\n    AND id IN ('YXR0', 'b3RoZXI');");
    EXPECT_EQ(raw(downloaded).size(), 1U);
    AttachmentFileTable::update(std::optional<std::string>{}, id("YXR0"), *database);
    EXPECT_TRUE(raw(downloaded).empty());
    EXPECT_TRUE(raw(AttachmentFileTable::getDownloadedFilesWithIDs({})).empty());
    AttachmentFileTable::update(AttachmentFile::State::cancelled, id("YXR0"), *database);
    EXPECT_EQ(AttachmentFileTable::getAll(*database).front().state, AttachmentFile::State::cancelled);
    // A file without its attachment is refused.
    auto orphan = file(std::nullopt);
    orphan.id = id("b3JwaGFu");
    EXPECT_ANY_THROW(AttachmentFileTable::insertOrIgnore(orphan, *database));
}

}  // namespace
}  // namespace quoril::Database::testing
