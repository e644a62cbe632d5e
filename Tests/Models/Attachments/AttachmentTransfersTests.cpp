#include "Models/Attachments/AttachmentSupport.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;

RelativePathResolver resolver() {
    return
        [](const std::string& path) { return URL::fileURLWithPath(path, false, URL::fileURLWithPath("/base", true)); };
}

TEST(AttachmentFileNeedingDownload, GivesUpBelowMinusThree) {
    AttachmentFileNeedingDownload need{identifier("YXR0"), 4, dateAt(0)};
    int failures = 0;
    while (!need.shouldCancel()) {
        need.prepareForRetry();
        ++failures;
    }
    EXPECT_EQ(failures, 8);
    EXPECT_EQ(need.priority, -4);
    need.priority = -3;
    EXPECT_FALSE(need.shouldCancel());
    need.priority = std::numeric_limits<std::int64_t>::min();
    need.prepareForRetry();
    EXPECT_EQ(need.priority, std::numeric_limits<std::int64_t>::min());
}

TEST(Download, MadeOnlyForAnAttachmentWithAFile) {
    Attachment attachment = sampleAttachment();
    EXPECT_EQ(Download::make(attachment), std::nullopt);
    attachment.file = attachmentFile(UTTypeExtensions::UTType::pdf(), std::nullopt);
    auto first = Download::make(attachment);
    auto second = Download::make(attachment);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(first->id.data().size(), 16u);
    EXPECT_EQ(first->attachmentID, attachment.id);
    EXPECT_EQ(first->itemID, attachment.itemID);
    EXPECT_EQ(first->fileURL(resolver()), std::nullopt);
    first->relativePath = "d/x";
    EXPECT_EQ(first->fileURL(resolver())->absoluteString(), "file:///base/d/x");

    InProgressDownload running = InProgressDownload::make(*first, dateAt(7));
    EXPECT_EQ(running.downloadID, first->id);
    EXPECT_EQ(running.downloadedBytes, 0);
    EXPECT_EQ(running.totalByteSize, 0);
    EXPECT_EQ(running.createdAt, dateAt(7));
}

TEST(TransferProgress, DownloadsGuardAnUnknownTotalUploadsDoNot) {
    struct Case {
        std::int64_t done, total;
        double download, upload;
    };
    for (const Case& item : std::vector<Case>{{0, 0, 0, 0},
                                              {5, 0, 0, 1},
                                              {50, 200, 0.25, 0.25},
                                              {300, 200, 1, 1},
                                              {-5, 200, 0, 0},
                                              {5, -10, 0, 0},
                                              {-5, 0, 0, 0}}) {
        InProgressDownload download{identifier("AA"), identifier("AA"), identifier("AA"), identifier("AA"),
                                    item.done,        item.total,       dateAt(0)};
        InProgressUpload upload{identifier("AA"), identifier("AA"), identifier("AA"), identifier("AA"), "p",
                                item.done,        item.total,       dateAt(0)};
        InProgressEncryption encryption{identifier("AA"), identifier("AA"), identifier("AA"), identifier("AA"),
                                        item.done,        item.total,       dateAt(0)};
        EXPECT_EQ(download.progress(), item.download) << item.done << "/" << item.total;
        EXPECT_EQ(upload.progress(), item.upload) << item.done << "/" << item.total;
        EXPECT_EQ(encryption.progress(), item.upload) << item.done << "/" << item.total;
    }
}

TEST(Upload, StartsAtZeroAndNeverPrintsItsSecrets) {
    Upload upload{identifier("dXA"),
                  identifier("YXR0"),
                  identifier("aXRlbQ"),
                  1234,
                  Data{0xDE, 0xAD, 0xBE, 0xEF},
                  "uploads/x",
                  StreamEncryptionMetadata{Data{0xCA, 0xFE}, 65536, 1},
                  dateAt(0),
                  dateAt(1)};
    InProgressUpload running = InProgressUpload::make(upload, dateAt(9));
    EXPECT_EQ(running.uploadID, upload.id);
    EXPECT_EQ(running.relativePath, "uploads/x");
    EXPECT_EQ(running.uploadedBytes, 0);
    EXPECT_EQ(running.totalByteSize, 1234);
    EXPECT_EQ(running.fileURL(resolver()).absoluteString(), "file:///base/uploads/x");
    EXPECT_EQ(upload.fileURL(resolver()).absoluteString(), "file:///base/uploads/x");

    std::string text = upload.description();
    EXPECT_NE(text.find("encryptedKey: <4 bytes>"), std::string::npos) << text;
    EXPECT_NE(text.find("header: <2 bytes>"), std::string::npos) << text;
    for (const char* secret : {"3q2-7w", "3q2+7w", "yv4", "DEADBEEF", "deadbeef", "222"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST(AttachmentNeedingProcessing, KindTextsAreExact) {
    using Kind = AttachmentNeedingProcessing::Kind;
    EXPECT_EQ(AttachmentNeedingProcessing::decodeKind("text_extraction"), Kind::basicTextExtraction);
    EXPECT_EQ(AttachmentNeedingProcessing::rawValue(Kind::backgroundSmartRename), "background_smart_rename");
    EXPECT_EQ(AttachmentNeedingProcessing::kindFromRawValue("search_indexing"), Kind::searchIndexing);
    for (const char* text : {"basic_text_extraction", "Thumbnail"})
        EXPECT_EQ(thrownError<AttachmentNeedingProcessing::KindDecodingError>(
                      [&] { AttachmentNeedingProcessing::decodeKind(text); }),
                  AttachmentNeedingProcessing::KindDecodingError(text));
    EXPECT_EQ(thumbnailQualityFromRawValue("default"), ThumbnailQuality::standard);
    EXPECT_EQ(thumbnailQualityFromRawValue("high"), std::nullopt);
    EXPECT_EQ(rawValue(allThumbnailQualities[0]), "low");
}

}  // namespace
}  // namespace quoril::Models
