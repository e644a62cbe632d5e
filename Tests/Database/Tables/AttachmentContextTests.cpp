#include "Database/AttachmentTestSupport.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"

#include <fstream>

namespace quoril::Database::testing {
namespace {

using Models::Attachment;
using Encrypted = Models::AttachmentEncryptedMetadata;
using UTTypeExtensions::UTType;

// Forwards to a database and counts the reads whose text holds a word.
class CountingHandle : public DatabaseProtocol {
public:
    CountingHandle(DatabaseProtocol& inner, std::string word, int& count) : inner_(inner), word_(word), count_(count) {}

protected:
    void transaction(const std::function<void(DatabaseProtocol&)>& block) override {
        inner_.inTransaction([&](DatabaseProtocol& handle) {
            CountingHandle nested(handle, word_, count_);
            block(nested);
        });
    }
    SQLite::Rows readRows(const std::string& sql, const Arguments& arguments) override {
        if (sql.find(word_) != std::string::npos) ++count_;
        return inner_.read(sql, arguments);
    }
    void writeStatement(const std::string& sql, const Arguments& arguments) override { inner_.write(sql, arguments); }
    SQLite::Rows executeRaw(const std::string& sql) override { return inner_.execute(sql); }

private:
    DatabaseProtocol& inner_;
    std::string word_;
    int& count_;
};

class AttachmentContextTest : public AttachmentFixture {
protected:
    AttachmentContextTest() { DeviceTable::createTableAndIndexes(*database); }

    Attachment insert(Attachment attachment) {
        AttachmentTable::insert(attachment, *database);
        return attachment;
    }
    std::optional<std::string> text(std::string_view attachmentID) {
        return AttachmentTable::getPlainTextForID(id(attachmentID), expandPath, *database);
    }
    void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(directory.path() / name, std::ios::binary) << bytes;
    }
    // An original text file stored at the path, or not downloaded.
    Attachment textFile(std::string_view attachmentID, std::optional<std::string> path) {
        auto attachment = attachmentRecord(attachmentID, "aXQx");
        attachment.file = attachmentFile(attachmentID, std::move(path));
        attachment.file->kind = UTType::plainText();
        return insert(attachment);
    }
    void extractedChild(const Attachment& parent, std::string_view childID, const std::string& words,
                        std::int64_t createdAt) {
        auto child = childRecord(childID, parent, AttachmentType::Case::extractedText, std::nullopt, createdAt);
        child.encryptedMetadata = Encrypted::extractedText(words, "basic");
        insert(child);
    }
    Attachment link(std::string_view attachmentID, std::optional<Models::OpenGraphMetadata> og) {
        auto attachment = attachmentRecord(attachmentID, "aXQx", AttachmentType::Case::link);
        attachment.encryptedMetadata =
            Encrypted::link(*URL::fromString("https://example.com/page"), std::nullopt, og, std::nullopt);
        return insert(attachment);
    }

    Models::RelativePathResolver expandPath = [this](const std::string& relativePath) {
        return URL::fileURLWithPath((directory.path() / relativePath).string(), false);
    };
};

TEST_F(AttachmentContextTest, PlainTextByKind) {
    auto note = attachmentRecord("bm90", "aXQx", AttachmentType::Case::note);
    note.encryptedMetadata = Encrypted::note("Title", "The note's text");
    insert(note);
    EXPECT_EQ(text("bm90"), "The note's text");
    EXPECT_EQ(text("bm9uZQ"), std::nullopt);

    writeFile("good.txt", "plain words");
    writeFile("bad.txt", "\xff\xfe not UTF-8");
    textFile("Z29vZA", "good.txt");
    EXPECT_EQ(text("Z29vZA"), "plain words");
    const auto bad = textFile("YmFk", "bad.txt");
    EXPECT_EQ(text("YmFk"), std::nullopt);
    extractedChild(bad, "ZXgx", "older words", 1'000);
    extractedChild(bad, "ZXgy", "newest words", 2'000);
    EXPECT_EQ(text("YmFk"), "newest words");
    EXPECT_EQ(text("ZXgy"), std::nullopt) << "extracted text itself has no plain text";
    const auto remote = textFile("cmVt", std::nullopt);
    EXPECT_EQ(text("cmVt"), std::nullopt);
    extractedChild(remote, "ZXgz", "from the server", 1'000);
    EXPECT_EQ(text("cmVt"), "from the server");
    textFile("Z29uZQ", "missing.txt");
    EXPECT_EQ(text("Z29uZQ"), std::nullopt) << "a read error is not passed on";

    Models::OpenGraphMetadata titled;
    titled.title = "Page title";
    titled.description = "";
    link("bGsx", titled);
    EXPECT_EQ(text("bGsx"), "Page title");
    titled.description = "About it";
    link("bGsy", titled);
    EXPECT_EQ(text("bGsy"), "Page title\n\nAbout it");
    link("bGsz", Models::OpenGraphMetadata{});
    EXPECT_EQ(text("bGsz"), "https://example.com/page");
    const auto plain = link("bGs0", std::nullopt);
    EXPECT_EQ(text("bGs0"), "https://example.com/page");
    extractedChild(plain, "ZXg0", "page text", 1'000);
    EXPECT_EQ(text("bGs0"), "page text");
}

TEST_F(AttachmentContextTest, SmartDocumentsRenderWithCachedAuthorNames) {
    const auto turn = [](const char* turnID, const char* deviceID, const char* words) {
        return JSON::decode(
            std::string(R"({"date":"2023-11-14T22:13:20.123456Z","id":")") + turnID +
            R"(","outputs":[],"provider":{"model":"m","type":"local"},"system_prompt":"S","type":"turn",)"
            R"("user_input":{"content":")" +
            words + R"(","type":"user_input","user":{"id":")" + deviceID + R"(","type":"device"}}})");
    };
    const auto document = Models::SmartDocument::fromJSON(
        JSON::dictionary({{"messages", JSON::array({turn("dDE", "ZGV2", "one"), turn("dDI", "ZGV2", "two"),
                                                    turn("dDM", "Z29uZQ", "three"), turn("dDQ", "Z29uZQ", "four")})}}));
    auto brainstorm = attachmentRecord("YnJh", "aXQx", AttachmentType::Case::smartDocument);
    brainstorm.encryptedMetadata = Encrypted::smartDocument(document);
    insert(brainstorm);
    DeviceTable::insert(Models::Device{id("ZGV2"), "Desk", Models::DeviceColor{Models::DeviceColor::V1::blue},
                                       std::nullopt, Data(32, 3), Data(32, 4)},
                        *database);

    int deviceReads = 0;
    CountingHandle counting(*database, "devices", deviceReads);
    const auto rendered = AttachmentTable::getPlainTextForID(brainstorm.id, expandPath, counting);
    ASSERT_TRUE(rendered);
    EXPECT_NE(rendered->find("Desk: one"), std::string::npos) << *rendered;
    EXPECT_NE(rendered->find("Desk: two"), std::string::npos) << *rendered;
    EXPECT_NE(rendered->find("three"), std::string::npos) << *rendered;
    // The known device is read once; the unknown one each time it is asked for.
    EXPECT_EQ(deviceReads, 3);

    auto job = attachmentRecord("am9i", "aXQx", AttachmentType::Case::job);
    job.encryptedMetadata = Encrypted::job(document);
    insert(job);
    EXPECT_EQ(text("am9i"), std::nullopt);
}

TEST_F(AttachmentContextTest, ImageContextPrefersStoredThumbnails) {
    auto parent = attachmentRecord("cGFy", "aXQx", AttachmentType::Case::image, 1'000);
    parent.file = attachmentFile("cGFy", "p.png");
    insert(parent);
    const auto thumbnail = insert(childRecord("dGg", parent, AttachmentType::Case::thumbnail, "t.png", 2'000));
    insert(childRecord("bHE", parent, AttachmentType::Case::lowQualityThumbnail, std::optional<std::string>{}, 3'000));

    const std::vector<std::string> order{"dGg", "cGFy", "bHE"};
    EXPECT_EQ(ids(AttachmentTable::getAttachmentsForSmartDocumentImageContext(parent.id, *database)), order);
    EXPECT_EQ(ids(AttachmentTable::getAttachmentsForSmartDocumentImageContext(thumbnail.id, *database)), order);
    EXPECT_TRUE(AttachmentTable::getAttachmentsForSmartDocumentImageContext(id("bm9uZQ"), *database).empty());

    // A PDF base gives its image thumbnails only; equal ranks come later-created first.
    auto pdf = attachmentRecord("cGRm", "aXQy", AttachmentType::Case::file, 1'000);
    pdf.file = attachmentFile("cGRm", "d.pdf");
    pdf.file->kind = UTType::pdf();
    insert(pdf);
    insert(childRecord("bHEx", pdf, AttachmentType::Case::lowQualityThumbnail, "1.png", 1'000));
    insert(childRecord("bHEy", pdf, AttachmentType::Case::lowQualityThumbnail, "2.png", 2'000));
    EXPECT_EQ(ids(AttachmentTable::getAttachmentsForSmartDocumentImageContext(pdf.id, *database)),
              (std::vector<std::string>{"bHEy", "bHEx"}));
}

}  // namespace
}  // namespace quoril::Database::testing
