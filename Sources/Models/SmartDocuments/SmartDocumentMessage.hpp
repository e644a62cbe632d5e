#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace quoril::Models {

// One message of a conversation: a turn, an annotation a user wrote into it, or an attachment (text or
// image) put into it as context.
class SmartDocument::Message {
public:
    struct TextContext {
        Identifier attachmentID;
        friend bool operator==(const TextContext&, const TextContext&) = default;
    };
    struct ImageContext {
        Identifier attachmentID;
        friend bool operator==(const ImageContext&, const ImageContext&) = default;
    };
    using Value = std::variant<Turn, UserAnnotation, TextContext, ImageContext>;

    Message(Turn turn) : value_(std::move(turn)) {}
    Message(UserAnnotation annotation) : value_(std::move(annotation)) {}
    static Message textContext(Identifier attachmentID) { return Message(TextContext{std::move(attachmentID)}); }
    static Message imageContext(Identifier attachmentID) { return Message(ImageContext{std::move(attachmentID)}); }

    const Value& value() const noexcept { return value_; }
    // The turn's or annotation's identifier, or the context's attachment identifier.
    const Identifier& id() const noexcept;
    std::optional<Identifier> attachmentID() const;
    const Turn* turn() const noexcept { return std::get_if<Turn>(&value_); }
    const UserAnnotation* annotation() const noexcept { return std::get_if<UserAnnotation>(&value_); }
    // A turn's input, when it has one.
    const UserInput* input() const noexcept;
    std::optional<Identifier> inputID() const;
    bool isTurn() const noexcept { return turn() != nullptr; }
    bool isUserAnnotation() const noexcept { return annotation() != nullptr; }
    bool isTextContext() const noexcept { return std::holds_alternative<TextContext>(value_); }
    bool isImageContext() const noexcept { return std::holds_alternative<ImageContext>(value_); }

    // A turn or an annotation writes its own object; a context writes {"type", "attachment_id"}. Reading takes
    // "turn", "assistant_output" and "user_assistant_exchange" as turns; any other unknown "type" is
    // dataCorrupted "Unknown message type: <type>".
    JSON toJSON() const;
    static Message fromJSON(const JSON& value);

    friend bool operator==(const Message&, const Message&) = default;
    std::size_t hash() const noexcept;

private:
    explicit Message(Value value) : value_(std::move(value)) {}

    Value value_;
};

// The last message of the list that is a turn.
const SmartDocument::Turn* lastTurn(const std::vector<SmartDocument::Message>& messages);

}  // namespace quoril::Models
