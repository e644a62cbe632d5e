#include "AttachmentSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quoril::Models {
namespace {

using namespace Testing;
using UTTypeExtensions::UTType;
using Kind = AttachmentMetadata::AttachmentType::Case;

TEST(Attachment, UploadEncodingStateTexts) {
    EXPECT_EQ(Attachment::uploadEncodingStateFromRawValue("failed"), Attachment::UploadEncodingState::failed);
    EXPECT_EQ(Attachment::rawValue(Attachment::UploadEncodingState::finished), "finished");
    EXPECT_EQ(Attachment::uploadEncodingStateFromRawValue("Started"), std::nullopt);
}

TEST(Attachment, DerivedImagesNeedAParentAndAnImageFile) {
    struct Case {
        Kind plain;
        bool child;
        const UTType* kind;
        std::optional<std::string> path;
        bool thumbnail, lowQuality, icon;
    };
    const UTType& png = UTType::png();
    for (const Case& item : std::vector<Case>{{Kind::thumbnail, false, &png, "p", false, false, false},
                                              {Kind::thumbnail, true, &png, "p", true, false, false},
                                              {Kind::thumbnail, true, &png, std::nullopt, true, false, false},
                                              {Kind::thumbnail, true, &UTType::pdf(), "p", false, false, false},
                                              {Kind::thumbnail, true, &UTType::livePhoto(), "p", true, false, false},
                                              {Kind::lowQualityThumbnail, true, &png, "p", false, true, false},
                                              {Kind::icon, true, &png, std::nullopt, false, false, true},
                                              {Kind::image, true, &png, "p", false, false, false}}) {
        Attachment attachment = sampleAttachment(item.plain);
        if (item.child) attachment.parentID = identifier("cGFy");
        attachment.file = attachmentFile(*item.kind, item.path);
        EXPECT_EQ(attachment.isOriginal(), !item.child);
        EXPECT_EQ(attachment.isDefaultThumbnail(), item.thumbnail);
        EXPECT_EQ(attachment.isLowQualityThumbnail(), item.lowQuality);
        EXPECT_EQ(attachment.isThumbnail(), item.thumbnail || item.lowQuality);
        EXPECT_EQ(attachment.isIcon(), item.icon);
        bool local = item.path.has_value();
        EXPECT_EQ(attachment.isLocalDefaultThumbnail(), item.thumbnail && local);
        EXPECT_EQ(attachment.isLocalLowQualityThumbnail(), item.lowQuality && local);
        EXPECT_EQ(attachment.isLocalThumbnail(), (item.thumbnail || item.lowQuality) && local);
        EXPECT_EQ(attachment.isLocalIcon(), item.icon && local);
    }
    Attachment withoutFile = sampleAttachment(Kind::thumbnail);
    withoutFile.parentID = identifier("cGFy");
    EXPECT_FALSE(withoutFile.isThumbnail() || withoutFile.isLocalThumbnail());
}

TEST(Attachment, LocalChangesAreThoseOfTheSyncedParts) {
    Attachment attachment = sampleAttachment();
    attachment.links = {{identifier("aQ"), identifier("YQ")}, {identifier("aQ"), identifier("Yg")}};
    EXPECT_TRUE(attachment.hasLocalChanges());
    attachment.compareBase =
        Attachment::CompareBase{attachment.metadata, attachment.encryptedMetadata, attachment.links};
    EXPECT_FALSE(attachment.hasLocalChanges());

    Attachment deviceOnly = attachment;
    deviceOnly.updatedAt += std::chrono::seconds(1);
    deviceOnly.uiVersion = 7;
    deviceOnly.key = Data{1};
    deviceOnly.file = attachmentFile(UTType::png(), "p");
    deviceOnly.uploadEncodingState = Attachment::UploadEncodingState::finished;
    EXPECT_FALSE(deviceOnly.hasLocalChanges());

    Attachment reordered = attachment;
    std::swap(reordered.links[0], reordered.links[1]);
    EXPECT_TRUE(reordered.hasLocalChanges());
    Attachment renamed = attachment;
    renamed.encryptedMetadata = AttachmentEncryptedMetadata::file("b");
    EXPECT_TRUE(renamed.hasLocalChanges());
    Attachment retyped = attachment;
    retyped.metadata.setBlurHash("x");
    EXPECT_TRUE(retyped.hasLocalChanges());
}

TEST(Attachment, EqualityHashingAndOrder) {
    Attachment first = sampleAttachment();
    Attachment viewed = first;
    viewed.localViewedAt = dateAt(3);
    EXPECT_NE(first, viewed);
    EXPECT_NE(first.hash(), viewed.hash());
    EXPECT_FALSE(first < viewed || viewed < first);

    std::vector<Attachment> attachments;
    for (const char* id : {"Yg", "YQ", "Yw"}) {
        Attachment attachment = first;
        attachment.id = identifier(id);
        attachments.push_back(attachment);
    }
    Attachment newer = first;
    newer.id = identifier("AA");
    newer.updatedAt += std::chrono::microseconds(1);
    Attachment olderCreated = first;
    olderCreated.id = identifier("_w");
    olderCreated.createdAt -= std::chrono::microseconds(1);
    attachments.push_back(olderCreated);
    attachments.push_back(newer);
    std::sort(attachments.begin(), attachments.end());
    std::vector<std::string> order;
    for (const Attachment& attachment : attachments) order.push_back(attachment.id.base64URLEncodedString());
    EXPECT_EQ(order, (std::vector<std::string>{"AA", "Yw", "Yg", "YQ", "_w"}));
    EXPECT_TRUE(attachments[1] <= attachments[1] && attachments[1] >= attachments[1]);
    EXPECT_TRUE(attachments[0] < attachments[1] && attachments[1] > attachments[0]);
}

TEST(Attachment, ServerFormLeavesTheDeviceFieldsBehind) {
    Attachment attachment = sampleAttachment();
    attachment.parentID = identifier("cGFy");
    attachment.generation = 4;
    attachment.file = attachmentFile(UTType::png(), "local/path");
    attachment.links = {{identifier("aQ"), identifier("YQ")}};
    RemoteAttachment remote = attachment.remoteAttachment(Data{1}, Data{2});
    EXPECT_EQ(remote.encryptedKey, Data{1});
    EXPECT_EQ(remote.encryptedMetadata, Data{2});
    EXPECT_EQ(remote.insertedAt, attachment.createdAt);
    EXPECT_EQ(remote.updatedAt, attachment.updatedAt);
    EXPECT_EQ(remote.deletedAt, std::nullopt);
    EXPECT_EQ(remote.metadata, attachment.metadata.json());
    EXPECT_EQ(remote.file, attachment.file->remoteAttachmentFile());
    EXPECT_EQ(remote.file->mime, "image/png");
    EXPECT_EQ(remote.links, attachment.links);
    EXPECT_EQ(remote.parentID, attachment.parentID);
    EXPECT_EQ(remote.generation, 4);
    EXPECT_EQ(remote.json().find("file")->find("relative_path"), nullptr);
    EXPECT_EQ(RemoteAttachment::fromWire(remote.json()), remote);
}

}  // namespace
}  // namespace quoril::Models
