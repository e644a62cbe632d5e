#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentLink.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Models/Spaces/DayDate.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quoril::ApplicationStore {

// What the smart-document modal is opened with: a stored attachment, or a new brainstorm or conversation
// with the identifiers its attachment and item will get and the items it is linked to.
class SmartDocumentModalContent {
public:
    struct Brainstorm {
        Models::SmartDocument document;
        Identifier attachmentID;
        Identifier itemID;
        std::vector<Identifier> links;
        friend bool operator==(const Brainstorm&, const Brainstorm&) = default;
    };
    struct Conversation {
        Models::SmartDocument document;
        std::optional<Models::AttachmentTarget> target;
        std::optional<std::int64_t> pinIndex;
        Identifier attachmentID;
        Identifier itemID;
        std::vector<Identifier> links;
        friend bool operator==(const Conversation&, const Conversation&) = default;
    };
    // Case order is the hashing position.
    using Value = std::variant<Models::Attachment, Brainstorm, Conversation>;

    SmartDocumentModalContent(Models::Attachment attachment) : value_(std::move(attachment)) {}
    SmartDocumentModalContent(Brainstorm brainstorm) : value_(std::move(brainstorm)) {}
    SmartDocumentModalContent(Conversation conversation) : value_(std::move(conversation)) {}

    static SmartDocumentModalContent createDocument(std::optional<std::string> name,
                                                    std::vector<Models::SmartDocument::Message> messages,
                                                    Identifier attachmentID, Identifier itemID,
                                                    std::vector<Identifier> links);
    static SmartDocumentModalContent createConversation(std::optional<std::string> name,
                                                        std::vector<Models::SmartDocument::Message> messages,
                                                        std::optional<Models::AttachmentTarget> target,
                                                        std::optional<std::int64_t> pinIndex, Identifier attachmentID,
                                                        Identifier itemID, std::vector<Identifier> links);

    const Value& value() const noexcept { return value_; }
    std::optional<Models::SmartDocument> smartDocument() const;
    Identifier attachmentID() const;
    Identifier itemID() const;
    // An attachment's linked items in order; without links its own item when it has a parent, else none.
    std::vector<Identifier> links() const;
    bool isBrainstorm() const;
    bool isConversation() const;
    bool isNewSmartDocument() const { return value_.index() != 0; }
    bool isNewConversation() const { return value_.index() == 2; }
    // The attachment's display name, or a new document's name or its localized default.
    std::string title() const;
    bool isEmpty() const;

    friend bool operator==(const SmartDocumentModalContent&, const SmartDocumentModalContent&) = default;
    std::size_t hash() const noexcept;

private:
    Value value_;
};

// The first message of a new document: the user's comment, or a prompt for an assistant.
class SmartDocumentInitialMessage {
public:
    struct Comment {
        std::string text;
        friend bool operator==(const Comment&, const Comment&) = default;
    };
    struct Assistant {
        std::string userPrompt;
        Models::SmartDocument::Provider provider;
        std::optional<std::string> systemPrompt;
        friend bool operator==(const Assistant&, const Assistant&) = default;
    };
    using Value = std::variant<Comment, Assistant>;

    SmartDocumentInitialMessage(Comment comment) : value_(std::move(comment)) {}
    SmartDocumentInitialMessage(Assistant assistant) : value_(std::move(assistant)) {}

    const Value& value() const noexcept { return value_; }
    SmartDocumentInitialMessage replacingText(std::string text) const;
    std::optional<Models::SmartDocument::Provider> assistantProvider() const;
    bool isComment() const noexcept { return value_.index() == 0; }

    friend bool operator==(const SmartDocumentInitialMessage&, const SmartDocumentInitialMessage&) = default;
    std::size_t hash() const noexcept;

private:
    Value value_;
};

namespace VoiceRecording {

// What a voice recording is for: a message in a smart document, or a plain voice note.
class Target {
public:
    struct SmartDocument {
        SmartDocumentModalContent content;
        SmartDocumentInitialMessage initialMessage;
        Identifier spaceID;
        Models::DayDate day;
        bool shouldPresentDocument = false;
        friend bool operator==(const SmartDocument&, const SmartDocument&) = default;
    };
    struct VoiceNote {
        friend bool operator==(const VoiceNote&, const VoiceNote&) = default;
    };
    using Value = std::variant<SmartDocument, VoiceNote>;

    Target(SmartDocument smartDocument) : value_(std::move(smartDocument)) {}
    Target(VoiceNote voiceNote) : value_(voiceNote) {}

    const Value& value() const noexcept { return value_; }
    friend bool operator==(const Target&, const Target&) = default;
    std::size_t hash() const noexcept;

private:
    Value value_;
};

}  // namespace VoiceRecording

}  // namespace quoril::ApplicationStore
