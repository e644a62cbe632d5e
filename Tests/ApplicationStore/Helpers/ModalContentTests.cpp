#include "ApplicationStore/Helpers/ItemToShare.hpp"
#include "ApplicationStore/Helpers/SmartDocumentModalContent.hpp"

#include "ApplicationStore/Helpers/HelpersTestSupport.hpp"

namespace quoril::ApplicationStore {
namespace {

using Models::AttachmentEncryptedMetadata;
using Models::AttachmentLink;
using Models::SmartDocument;
using Models::Testing::sampleAttachment;
using Testing::identifier;
using Testing::turn;

class ModalContentTest : public Testing::ShippedAndGermanTexts {};

TEST_F(ModalContentTest, NewDocumentsAndConversations) {
    auto brainstorm = SmartDocumentModalContent::createDocument(std::nullopt, {}, identifier("YXR0"),
                                                                identifier("aXRlbQ"), {identifier("bGluaw")});
    EXPECT_EQ(brainstorm.title(), "Brainstorm");
    EXPECT_TRUE(brainstorm.isNewSmartDocument());
    EXPECT_FALSE(brainstorm.isNewConversation());
    EXPECT_TRUE(brainstorm.isBrainstorm());
    EXPECT_TRUE(brainstorm.isEmpty());
    EXPECT_EQ(brainstorm.links(), (std::vector<Identifier>{identifier("bGluaw")}));

    auto conversation = SmartDocumentModalContent::createConversation(
        std::nullopt, {turn("dA", "hi")}, std::nullopt, std::nullopt, identifier("YXR0"), identifier("aXRlbQ"), {});
    EXPECT_EQ(conversation.title(), "Conversation");
    EXPECT_TRUE(conversation.isNewSmartDocument() && conversation.isNewConversation() && conversation.isConversation());
    EXPECT_FALSE(conversation.isEmpty());
    EXPECT_EQ(conversation.attachmentID(), identifier("YXR0"));

    auto named = SmartDocumentModalContent::createDocument("", {}, identifier("YXR0"), identifier("aXRlbQ"), {});
    EXPECT_EQ(named.title(), "");

    auto pinned = SmartDocumentModalContent::createConversation(std::nullopt, {}, std::nullopt, 0, identifier("YXR0"),
                                                                identifier("aXRlbQ"), {});
    EXPECT_NE(pinned, conversation);
    auto unpinned = SmartDocumentModalContent::createConversation(std::nullopt, {}, std::nullopt, std::nullopt,
                                                                  identifier("YXR0"), identifier("aXRlbQ"), {});
    EXPECT_NE(pinned.hash(), unpinned.hash());
    EXPECT_EQ(unpinned.hash(), SmartDocumentModalContent(unpinned).hash());
}

TEST_F(ModalContentTest, StoredAttachments) {
    auto attachment = sampleAttachment(Models::AttachmentMetadata::AttachmentType::Case::file,
                                       AttachmentEncryptedMetadata::smartDocument(SmartDocument{"Ideas", {}}));
    attachment.links = {AttachmentLink{identifier("aXRlbTE"), identifier("YTE")},
                        AttachmentLink{identifier("aXRlbTI"), identifier("YTI")}};
    SmartDocumentModalContent content(attachment);
    EXPECT_EQ(content.links(), (std::vector<Identifier>{identifier("aXRlbTE"), identifier("aXRlbTI")}));
    EXPECT_EQ(content.title(), "Ideas");
    EXPECT_TRUE(content.isBrainstorm());
    EXPECT_FALSE(content.isNewSmartDocument());
    EXPECT_TRUE(content.isEmpty());

    attachment.links.clear();
    EXPECT_TRUE(SmartDocumentModalContent(attachment).links().empty());
    attachment.parentID = identifier("cGFyZW50");
    EXPECT_EQ(SmartDocumentModalContent(attachment).links(), (std::vector<Identifier>{attachment.itemID}));

    auto file = sampleAttachment();
    EXPECT_TRUE(SmartDocumentModalContent(file).isEmpty());
    EXPECT_FALSE(SmartDocumentModalContent(file).smartDocument().has_value());
}

TEST(InitialMessage, ReplacingTextKeepsTheRest) {
    SmartDocumentInitialMessage assistant(
        SmartDocumentInitialMessage::Assistant{"old", SmartDocument::Provider::defaultProvider(), std::nullopt});
    auto replaced = assistant.replacingText("new");
    EXPECT_EQ(replaced, SmartDocumentInitialMessage(SmartDocumentInitialMessage::Assistant{
                            "new", SmartDocument::Provider::defaultProvider(), std::nullopt}));
    EXPECT_EQ(replaced.assistantProvider(), SmartDocument::Provider::defaultProvider());
    SmartDocumentInitialMessage comment(SmartDocumentInitialMessage::Comment{"c"});
    EXPECT_TRUE(comment.isComment());
    EXPECT_FALSE(comment.assistantProvider().has_value());
    EXPECT_EQ(comment.replacingText("d"), SmartDocumentInitialMessage(SmartDocumentInitialMessage::Comment{"d"}));
}

TEST(ItemToShare, EqualityHashingAndADescriptionWithoutTheLinkKey) {
    auto timeline = *URL::fromString("https://site.example/s/TElOSw#c2VjcmV0LWtleQ?sc=CODE");
    auto sharedLink = *URL::fromString("https://site.example/s/TElOSw?sc=CODE#c2VjcmV0LWtleQ");
    auto direct = *URL::fromString("https://site.example/a/items/aXRlbQ");
    ItemToShare item(identifier("aXRlbQ"), identifier("c3BhY2U"), Models::DayDate{2024, 3, 5}, std::nullopt, sharedLink,
                     direct);
    ItemToShare same(identifier("aXRlbQ"), identifier("c3BhY2U"), Models::DayDate{2024, 3, 5}, std::nullopt, sharedLink,
                     direct);
    ItemToShare withoutLink(identifier("aXRlbQ"), identifier("c3BhY2U"), Models::DayDate{2024, 3, 5}, std::nullopt,
                            std::nullopt, direct);
    EXPECT_EQ(item, same);
    EXPECT_EQ(item.hash(), same.hash());
    EXPECT_NE(item, withoutLink);

    EXPECT_EQ(item.description(),
              "ItemToShare(id: aXRlbQ, spaceID: c3BhY2U, day: 2024-03-05, attachmentURL: nil), timelineLinkURL: "
              "https://site.example/s/TElOSw), directLinkURL: https://site.example/a/items/aXRlbQ)");
    ItemToShare noDay(identifier("aXRlbQ"), identifier("c3BhY2U"), std::nullopt, std::nullopt, timeline, direct);
    EXPECT_EQ(noDay.description().find("c2VjcmV0"), std::string::npos);
    EXPECT_NE(noDay.description().find("day: nil"), std::string::npos);

    EditLinkedItemsModalContent content{
        identifier("c3BhY2U"), {identifier("YQ"), identifier("Yg")}, identifier("aXRlbQ"), identifier("YXR0")};
    auto reordered = content;
    std::swap(reordered.linkedItemIDs[0], reordered.linkedItemIDs[1]);
    EXPECT_NE(content, reordered);
    EXPECT_EQ(content.hash(), EditLinkedItemsModalContent(content).hash());
}

}  // namespace
}  // namespace quoril::ApplicationStore
