#include "ApplicationStore/Helpers/AttachmentNames.hpp"

#include "ApplicationStore/Helpers/HelpersTestSupport.hpp"
#include "Models/Attachments/AttachmentMetadata.hpp"

namespace quoril::ApplicationStore {
namespace {

using Models::AttachmentEncryptedMetadata;
using Models::AttachmentFile;
using Models::SmartDocument;
using Models::Testing::attachmentFile;
using Models::Testing::sampleAttachment;
using Testing::identifier;
using Testing::turn;
using UTTypeExtensions::UTType;

class AttachmentNamesTest : public Testing::ShippedAndGermanTexts {};

Models::Attachment attachment(AttachmentEncryptedMetadata metadata) {
    return sampleAttachment(Models::AttachmentMetadata::AttachmentType::Case::file, std::move(metadata));
}

SmartDocument document(std::optional<std::string> name, std::vector<SmartDocument::Message> messages = {}) {
    return SmartDocument{std::move(name), std::move(messages)};
}

TEST_F(AttachmentNamesTest, NamesAndDefaultNamesByKind) {
    std::string longLine(300, 'x');
    std::string cut(256, 'x');
    Models::OpenGraphMetadata og;
    og.title = "Page Title";
    struct Case {
        const char* label;
        AttachmentEncryptedMetadata metadata;
        std::string name;
        bool hasDefaultName;
    };
    std::vector<Case> cases{
        {"unnamed conversation", AttachmentEncryptedMetadata::conversation(document(std::nullopt), std::nullopt),
         "Conversation", true},
        {"conversation named in German",
         AttachmentEncryptedMetadata::conversation(document("Unterhaltung"), std::nullopt), "Unterhaltung", true},
        {"named conversation", AttachmentEncryptedMetadata::conversation(document("Plans"), std::nullopt), "Plans",
         false},
        {"unnamed job", AttachmentEncryptedMetadata::job(document(std::nullopt)), "Job", false},
        {"unnamed brainstorm", AttachmentEncryptedMetadata::smartDocument(document(std::nullopt)), "Brainstorm", true},
        {"brainstorm named in German", AttachmentEncryptedMetadata::smartDocument(document("Ideensammlung")),
         "Ideensammlung", true},
        {"extracted text", AttachmentEncryptedMetadata::extractedText("body", "ocr"), "Extracted Text", false},
        {"file with two dots", AttachmentEncryptedMetadata::file("report.final.pdf"), "report.final", false},
        {"note named after its first line", AttachmentEncryptedMetadata::note("Shopping", "\n  Shopping  \nmilk"),
         "Shopping", true},
        {"note named with the German default", AttachmentEncryptedMetadata::note("Notiz", "text"), "Notiz", true},
        {"empty note with the English default", AttachmentEncryptedMetadata::note("Note", ""), "Note", true},
        {"note renamed", AttachmentEncryptedMetadata::note("Mine", "text"), "Mine", false},
        {"note named after a long line, cut", AttachmentEncryptedMetadata::note(cut, longLine), cut, true},
        {"note named after a long line, whole", AttachmentEncryptedMetadata::note(longLine, longLine), longLine, false},
        {"link with a title",
         AttachmentEncryptedMetadata::link(*URL::fromString("https://a.example/p"), "stored.example", og, std::nullopt),
         "Page Title", false},
        {"link with a stored host",
         AttachmentEncryptedMetadata::link(*URL::fromString("https://a.example/p"), "stored.example", std::nullopt,
                                           std::nullopt),
         "stored.example", false},
        {"unknown", AttachmentEncryptedMetadata(JSON::dictionary({{"version", 1}, {"type", "future"}})), "", false},
    };
    for (const auto& [label, metadata, expectedName, expectedDefault] : cases) {
        auto value = attachment(metadata);
        EXPECT_EQ(name(value), expectedName) << label;
        EXPECT_EQ(hasDefaultName(value), expectedDefault) << label;
    }
}

TEST_F(AttachmentNamesTest, KindsAndExtensions) {
    auto note = attachment(AttachmentEncryptedMetadata::note("n", "t"));
    EXPECT_EQ(kind(note), UTType::plainText());
    EXPECT_FALSE(fileExtension(note).has_value());
    EXPECT_EQ(fileOrKindExtension(note), "txt");

    auto link = attachment(AttachmentEncryptedMetadata::link(*URL::fromString("https://a.example"), std::nullopt,
                                                             std::nullopt, std::nullopt));
    EXPECT_EQ(kind(link).identifier(), "public.url");

    auto bare = attachment(AttachmentEncryptedMetadata::file("a.bin"));
    EXPECT_EQ(kind(bare), UTType::data());
    EXPECT_EQ(fileOrKindExtension(bare), UTType::data().preferredFilenameExtension().value_or("public.data"));

    auto withFile = bare;
    withFile.file = attachmentFile(UTType::pdf(), std::nullopt);
    EXPECT_EQ(kind(withFile), UTType::pdf());
    EXPECT_EQ(fileExtension(withFile), "pdf");
    withFile.metadata.setFileExtension("PDF");
    EXPECT_EQ(fileExtension(withFile), "PDF");
    EXPECT_EQ(fileOrKindExtension(withFile), "PDF");
}

TEST_F(AttachmentNamesTest, SmartRenameCandidates) {
    // A completed turn is stored without its state and read back as completed only when it has outputs.
    auto completed =
        turn("dA", "hi", {SmartDocument::AssistantOutput{identifier("YQ"), "answer", std::nullopt, std::nullopt}},
             SmartDocument::TurnState::completed());
    auto pending = turn("dB", "hi");
    struct Case {
        const char* label;
        AttachmentEncryptedMetadata metadata;
        bool hasParent;
        bool expected;
    };
    std::vector<Case> cases{
        {"conversation", AttachmentEncryptedMetadata::conversation(document("x"), std::nullopt), false, true},
        {"note", AttachmentEncryptedMetadata::note("x", "y"), false, true},
        {"child note", AttachmentEncryptedMetadata::note("x", "y"), true, false},
        {"brainstorm with a completed turn",
         AttachmentEncryptedMetadata::smartDocument(document("x", {pending, completed})), false, true},
        {"brainstorm without one", AttachmentEncryptedMetadata::smartDocument(document("x", {pending})), false, false},
        {"job", AttachmentEncryptedMetadata::job(document("x", {completed})), false, false},
        {"file", AttachmentEncryptedMetadata::file("x"), false, false},
    };
    for (const auto& [label, metadata, hasParent, expected] : cases) {
        auto value = attachment(metadata);
        if (hasParent) value.parentID = identifier("cGFyZW50");
        EXPECT_EQ(isSmartRenameCandidate(value), expected) << label;
    }
}

TEST_F(AttachmentNamesTest, FileRecordFromTheServerForm) {
    Models::RemoteAttachmentFile remote{identifier("ZmlsZQ"),      "image/png", 42, "complete", 3, 65536, Data{1, 2},
                                        Models::Testing::dateAt(7)};
    auto metadata = sampleAttachment().metadata;
    auto file = ApplicationStore::attachmentFile(remote, metadata);
    EXPECT_EQ(file.kind, UTType::png());
    EXPECT_EQ(file.state, AttachmentFile::State::complete);
    EXPECT_EQ(file.id, remote.attachmentID);
    EXPECT_EQ(file.size, 42);
    EXPECT_EQ(file.chunkCount, 3);
    EXPECT_EQ(file.maxChunkSize, 65536);
    EXPECT_EQ(file.header, (Data{1, 2}));
    EXPECT_FALSE(file.relativePath.has_value());

    // The plain metadata's extension wins over the MIME type; an unknown one does not.
    metadata.setFileExtension("pdf");
    EXPECT_EQ(ApplicationStore::attachmentFile(remote, metadata).kind, UTType::pdf());
    metadata.setFileExtension("zzunknownzz");
    EXPECT_EQ(ApplicationStore::attachmentFile(remote, metadata).kind, UTType::png());
    remote.mime = "x-unknown/what";
    EXPECT_EQ(ApplicationStore::attachmentFile(remote, metadata).kind, UTType::data());

    remote.state = "exploded";
    EXPECT_THROW(ApplicationStore::attachmentFile(remote, metadata), AttachmentFile::StateDecodingError);
}

}  // namespace
}  // namespace quoril::ApplicationStore
