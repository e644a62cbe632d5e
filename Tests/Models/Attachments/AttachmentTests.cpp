#include "Models/Attachments/AttachmentSupport.hpp"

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

JSON documentJSON(const std::string& messages) {
    return parse(R"({"messages":[)" + messages + "]}");
}

std::string turnText(const char* state, bool withOutput) {
    std::string text =
        R"({"date":"2023-11-14T22:13:20.000000Z","id":"dDE","provider":{"model":"openai:gpt-5-nano","type":"velmora"},)"
        R"("system_prompt":"DEFAULT_SYSTEM_PROMPT","type":"turn","outputs":[)";
    if (withOutput) text += R"({"content":"Hello","id":"YW5zd2Vy","type":"assistant_output"})";
    text += "]";
    if (state) text += std::string(R"(,"state":{"type":")") + state + R"("})";
    return text + "}";
}

const std::string textContext = R"({"attachment_id":"ZmlsZQ","type":"text_context"})";

Attachment withEncrypted(AttachmentEncryptedMetadata encrypted, Kind plain = Kind::file) {
    return sampleAttachment(plain, std::move(encrypted));
}

AttachmentEncryptedMetadata smartKind(const char* type, const std::string& messages) {
    JSON document = documentJSON(messages);
    document.set("version", 1);
    document.set("type", type);
    return AttachmentEncryptedMetadata(document);
}

AttachmentEncryptedMetadata link(const char* url) {
    return AttachmentEncryptedMetadata::link(*URL::fromString(url), std::nullopt, std::nullopt, std::nullopt);
}

TEST(Attachment, RolesByTheSealedKind) {
    const auto unreadable = AttachmentEncryptedMetadata(parse(R"({"version":1,"type":"note"})"));
    const auto extracted = AttachmentEncryptedMetadata::extractedText("T", "basic-unknown");
    const auto advanced = AttachmentEncryptedMetadata::extractedText("T", "advanced-ocr");
    struct Case {
        AttachmentEncryptedMetadata encrypted;
        bool indexable, link, extractedText, advancedText, fileKind, note, brainstorm, conversation, job;
    };
    for (const Case& item : std::vector<Case>{
             {link("https://example.com"), true, true, false, false, false, false, false, false, false},
             {AttachmentEncryptedMetadata::note("N", "T"), true, false, false, false, false, true, false, false, false},
             {extracted, true, false, true, false, false, false, false, false, false},
             {advanced, true, false, true, true, false, false, false, false, false},
             {smartKind("conversation", ""), true, false, false, false, false, false, false, true, false},
             {smartKind("smart_document", ""), true, false, false, false, false, false, true, false, false},
             {smartKind("job", ""), false, false, false, false, false, false, false, false, true},
             {unreadable, false, false, false, false, false, false, false, false, false},
             {AttachmentEncryptedMetadata::file("a"), false, false, false, false, true, false, false, false, false}}) {
        Attachment attachment = withEncrypted(item.encrypted);
        std::string label = item.encrypted.json().encode();
        EXPECT_EQ(attachment.canIndexForSearch(), item.indexable) << label;
        EXPECT_EQ(attachment.isLink(), item.link) << label;
        EXPECT_EQ(attachment.isExtractedText(), item.extractedText) << label;
        EXPECT_EQ(attachment.isAdvancedExtractedText(), item.advancedText) << label;
        EXPECT_EQ(attachment.isFile(), item.fileKind) << label;
        EXPECT_EQ(attachment.isNote(), item.note) << label;
        EXPECT_EQ(attachment.asNote().has_value(), item.note) << label;
        EXPECT_EQ(attachment.isBrainstorm(), item.brainstorm) << label;
        EXPECT_EQ(attachment.isConversation(), item.conversation) << label;
        EXPECT_EQ(attachment.isJob(), item.job) << label;
        EXPECT_EQ(attachment.smartDocument().has_value(), item.brainstorm || item.conversation || item.job) << label;
        // Derived plain kinds are never indexed.
        for (Kind derived : {Kind::icon, Kind::lowQualityThumbnail, Kind::thumbnail, Kind::videoPreview})
            EXPECT_FALSE(withEncrypted(item.encrypted, derived).canIndexForSearch()) << label;
    }
}

TEST(Attachment, FilesIndexAndExtractByKindWhenHeldLocally) {
    struct Case {
        const UTType* kind;
        bool local, indexable, extractable, advanced;
    };
    const UTType zip = UTType::zip();
    for (const Case& item : std::vector<Case>{{&UTType::mpeg4Movie(), true, true, false, false},
                                              {&UTType::mpeg4Movie(), false, false, false, false},
                                              {&UTType::mp3(), true, false, false, false},
                                              {&UTType::plainText(), true, true, false, false},
                                              {&UTType::png(), true, true, true, true},
                                              {&UTType::pdf(), true, false, true, true},
                                              {&UTType::wordDocumentXML(), true, false, true, false},
                                              {&UTType::webArchive(), true, false, true, false},
                                              {&zip, true, false, false, false}}) {
        Attachment attachment = sampleAttachment();
        attachment.file = attachmentFile(*item.kind, item.local ? std::optional<std::string>("f") : std::nullopt);
        EXPECT_EQ(attachment.canIndexForSearch(), item.indexable) << item.kind->identifier();
        EXPECT_EQ(attachment.canExtractText(), item.extractable) << item.kind->identifier();
        EXPECT_EQ(attachment.canBenefitFromAdvancedTextExtraction(), item.advanced) << item.kind->identifier();
        attachment.parentID = identifier("cGFy");
        EXPECT_FALSE(attachment.canExtractText() || attachment.canBenefitFromAdvancedTextExtraction());
    }
    EXPECT_TRUE(withEncrypted(link("https://example.com/a")).canExtractText());
    Attachment integration = withEncrypted(link("https://github.com/owner/repo"));
    EXPECT_FALSE(integration.canExtractText());
    EXPECT_TRUE(integration.isLinkForIntegration());
    EXPECT_EQ(integration.integrationURL()->absoluteString(), "https://github.com/owner/repo");
    EXPECT_EQ(withEncrypted(link("https://example.com/a")).integrationURL(), std::nullopt);
    // A local file that is no extractable kind never falls back to the link rule.
    Attachment linkWithZip = withEncrypted(link("https://example.com/a"));
    linkWithZip.file = attachmentFile(zip, "f");
    EXPECT_FALSE(linkWithZip.canExtractText());
}

TEST(Attachment, WaitingForAModelAndAwaitingApproval) {
    struct Case {
        std::string messages;
        bool waiting;
    };
    for (const Case& item : std::vector<Case>{{turnText("pending", false), true},
                                              {turnText("pending", true), false},
                                              {turnText("processing", true), true},
                                              {turnText("awaiting_approval", true), true},
                                              {turnText("failed", false), false},
                                              {turnText("canceled", false), false},
                                              {turnText(nullptr, true), false},
                                              {"", false},
                                              {turnText("pending", false) + "," + textContext, false}}) {
        EXPECT_EQ(withEncrypted(smartKind("smart_document", item.messages)).isWaitingForLLMResponse(), item.waiting)
            << item.messages;
        EXPECT_EQ(withEncrypted(smartKind("job", item.messages)).isWaitingForLLMResponse(), item.waiting);
    }
    std::string awaiting = turnText("awaiting_approval", true) + "," + textContext;
    EXPECT_TRUE(withEncrypted(smartKind("smart_document", awaiting)).isBrainstormAwaitingApproval());
    EXPECT_FALSE(withEncrypted(smartKind("conversation", awaiting)).isBrainstormAwaitingApproval());
    EXPECT_FALSE(withEncrypted(smartKind("smart_document", textContext)).isBrainstormAwaitingApproval());
    EXPECT_FALSE(withEncrypted(AttachmentEncryptedMetadata::note("N", "T")).isWaitingForLLMResponse());
}

TEST(Attachment, ConversationTargets) {
    SmartDocument document = SmartDocument::fromJSON(documentJSON(""));
    Attachment point =
        withEncrypted(AttachmentEncryptedMetadata::conversation(document, AttachmentTarget::point({1, 2})));
    EXPECT_EQ(point.conversationTargetPoint(), (AttachmentTarget::Point{1, 2}));
    EXPECT_EQ(point.conversationTargetTimestamp(), std::nullopt);
    EXPECT_EQ(*point.smartDocument(), document);
    Attachment moment =
        withEncrypted(AttachmentEncryptedMetadata::conversation(document, AttachmentTarget::timestamp(3)));
    EXPECT_EQ(moment.conversationTargetTimestamp(), 3);
    Attachment none = withEncrypted(AttachmentEncryptedMetadata::conversation(document, std::nullopt));
    EXPECT_EQ(none.conversationTarget(), std::nullopt);
    EXPECT_TRUE(none.isConversation());
    EXPECT_EQ(withEncrypted(AttachmentEncryptedMetadata::job(document)).conversationTarget(), std::nullopt);
}

}  // namespace
}  // namespace quoril::Models
