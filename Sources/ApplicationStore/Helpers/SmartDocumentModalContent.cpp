#include "ApplicationStore/Helpers/SmartDocumentModalContent.hpp"

#include "ApplicationStore/Helpers/AttachmentNames.hpp"
#include "Localization/Localization.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/Overloaded.hpp"

namespace quoril::ApplicationStore {

using Models::hashFields;

SmartDocumentModalContent SmartDocumentModalContent::createDocument(
    std::optional<std::string> name, std::vector<Models::SmartDocument::Message> messages, Identifier attachmentID,
    Identifier itemID, std::vector<Identifier> links) {
    return Brainstorm{Models::SmartDocument{std::move(name), std::move(messages)}, std::move(attachmentID),
                      std::move(itemID), std::move(links)};
}

SmartDocumentModalContent SmartDocumentModalContent::createConversation(
    std::optional<std::string> name, std::vector<Models::SmartDocument::Message> messages,
    std::optional<Models::AttachmentTarget> target, std::optional<std::int64_t> pinIndex, Identifier attachmentID,
    Identifier itemID, std::vector<Identifier> links) {
    return Conversation{Models::SmartDocument{std::move(name), std::move(messages)},
                        std::move(target),
                        pinIndex,
                        std::move(attachmentID),
                        std::move(itemID),
                        std::move(links)};
}

std::optional<Models::SmartDocument> SmartDocumentModalContent::smartDocument() const {
    return std::visit(Models::Overloaded{
                          [](const Models::Attachment& attachment) { return attachment.smartDocument(); },
                          [](const auto& created) { return std::optional(created.document); },
                      },
                      value_);
}

Identifier SmartDocumentModalContent::attachmentID() const {
    return std::visit(Models::Overloaded{
                          [](const Models::Attachment& attachment) { return attachment.id; },
                          [](const auto& created) { return created.attachmentID; },
                      },
                      value_);
}

Identifier SmartDocumentModalContent::itemID() const {
    return std::visit(Models::Overloaded{
                          [](const Models::Attachment& attachment) { return attachment.itemID; },
                          [](const auto& created) { return created.itemID; },
                      },
                      value_);
}

std::vector<Identifier> SmartDocumentModalContent::links() const {
    return std::visit(Models::Overloaded{
                          [](const Models::Attachment& attachment) {
                              std::vector<Identifier> items;
                              for (const auto& link : attachment.links) items.push_back(link.itemID);
                              if (items.empty() && attachment.parentID) items.push_back(attachment.itemID);
                              return items;
                          },
                          [](const auto& created) { return created.links; },
                      },
                      value_);
}

bool SmartDocumentModalContent::isBrainstorm() const {
    if (const auto* attachment = std::get_if<Models::Attachment>(&value_)) return attachment->isBrainstorm();
    return value_.index() == 1;
}

bool SmartDocumentModalContent::isConversation() const {
    if (const auto* attachment = std::get_if<Models::Attachment>(&value_)) return attachment->isConversation();
    return value_.index() == 2;
}

std::string SmartDocumentModalContent::title() const {
    return std::visit(Models::Overloaded{
                          [](const Models::Attachment& attachment) { return name(attachment); },
                          [](const Brainstorm& brainstorm) {
                              return brainstorm.document.name ? *brainstorm.document.name
                                                              : Localization::localized("smart_document_default_name");
                          },
                          [](const Conversation& conversation) {
                              return conversation.document.name ? *conversation.document.name
                                                                : Localization::localized("conversation_default_name");
                          },
                      },
                      value_);
}

bool SmartDocumentModalContent::isEmpty() const {
    auto document = smartDocument();
    return !document || document->messages.empty();
}

std::size_t SmartDocumentModalContent::hash() const noexcept {
    return std::visit(Models::Overloaded{
                          [](const Models::Attachment& attachment) { return hashFields(0, attachment); },
                          [](const Brainstorm& value) {
                              return hashFields(1, value.document, value.attachmentID, value.itemID, value.links);
                          },
                          [](const Conversation& value) {
                              return hashFields(2, value.document, value.target, value.pinIndex, value.attachmentID,
                                                value.itemID, value.links);
                          },
                      },
                      value_);
}

SmartDocumentInitialMessage SmartDocumentInitialMessage::replacingText(std::string text) const {
    if (const auto* assistant = std::get_if<Assistant>(&value_)) {
        return Assistant{std::move(text), assistant->provider, assistant->systemPrompt};
    }
    return Comment{std::move(text)};
}

std::optional<Models::SmartDocument::Provider> SmartDocumentInitialMessage::assistantProvider() const {
    if (const auto* assistant = std::get_if<Assistant>(&value_)) return assistant->provider;
    return std::nullopt;
}

std::size_t SmartDocumentInitialMessage::hash() const noexcept {
    return std::visit(Models::Overloaded{
                          [](const Comment& comment) { return hashFields(0, comment.text); },
                          [](const Assistant& assistant) {
                              return hashFields(1, assistant.userPrompt, assistant.provider, assistant.systemPrompt);
                          },
                      },
                      value_);
}

namespace VoiceRecording {

std::size_t Target::hash() const noexcept {
    if (const auto* target = std::get_if<SmartDocument>(&value_)) {
        return hashFields(0, target->content.hash(), target->initialMessage.hash(), target->spaceID, target->day.year,
                          target->day.month, target->day.day, target->shouldPresentDocument);
    }
    return hashFields(1);
}

}  // namespace VoiceRecording

}  // namespace quoril::ApplicationStore
