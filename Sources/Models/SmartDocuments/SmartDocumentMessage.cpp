#include "Models/SmartDocuments/SmartDocumentMessage.hpp"

#include "Models/SmartDocuments/SmartDocumentCoding.hpp"
#include "Models/Coding/WireWriter.hpp"

#include <algorithm>

namespace quoril::Models {

using namespace SmartDocumentCoding;

namespace {

using Message = SmartDocument::Message;

template <typename Visitor>
auto reversedTurns(const std::vector<Message>& messages, Visitor&& visit) {
    for (auto message = messages.rbegin(); message != messages.rend(); ++message)
        if (const auto* turn = message->turn())
            if (auto result = visit(*turn)) return result;
    return decltype(visit(*messages.front().turn())){};
}

// Appends a piece, one blank line after the text so far.
void append(std::string& text, std::string_view piece) {
    if (piece.empty()) return;
    if (!text.empty()) text += "\n\n";
    text += piece;
}

std::string withSpaces(std::string name) {
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

}  // namespace

const Identifier& Message::id() const noexcept {
    return std::visit(
        [](const auto& payload) -> const Identifier& {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::same_as<T, TextContext> || std::same_as<T, ImageContext>)
                return payload.attachmentID;
            else
                return payload.id;
        },
        value_);
}

std::optional<Identifier> Message::attachmentID() const {
    if (const auto* text = std::get_if<TextContext>(&value_)) return text->attachmentID;
    if (const auto* image = std::get_if<ImageContext>(&value_)) return image->attachmentID;
    return std::nullopt;
}

const SmartDocument::UserInput* Message::input() const noexcept {
    const Turn* current = turn();
    return current && current->input ? &*current->input : nullptr;
}

std::optional<Identifier> Message::inputID() const {
    if (const Turn* current = turn()) return current->inputID();
    return std::nullopt;
}

JSON Message::toJSON() const {
    if (const Turn* current = turn()) return current->toJSON();
    if (const UserAnnotation* note = annotation()) return note->toJSON();
    return std::move(WireWriter()
                         .put("type", JSON(isTextContext() ? "text_context" : "image_context"))
                         .put("attachment_id", *attachmentID()))
        .json();
}

Message Message::fromJSON(const JSON& value) {
    JSONReader reader(value);
    const std::string type = reader.decode<std::string>("type");
    if (type == "turn" || type == "assistant_output" || type == "user_assistant_exchange") return Turn::fromJSON(value);
    if (type == "user_annotation") return UserAnnotation::fromJSON(value);
    if (type == "text_context") return textContext(reader.decode<Identifier>("attachment_id"));
    if (type == "image_context") return imageContext(reader.decode<Identifier>("attachment_id"));
    failAtType(reader, "Unknown message type: " + type);
}

std::size_t Message::hash() const noexcept {
    std::size_t seed = value_.index();
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::same_as<T, TextContext> || std::same_as<T, ImageContext>)
                hashCombine(seed, hashOf(payload.attachmentID));
            else
                hashCombine(seed, payload.hash());
        },
        value_);
    return seed;
}

const SmartDocument::Turn* lastTurn(const std::vector<Message>& messages) {
    return reversedTurns(messages, [](const SmartDocument::Turn& turn) { return &turn; });
}

// MARK: - The document

std::optional<std::size_t> SmartDocument::index(const Identifier& id) const {
    for (std::size_t position = 0; position < messages.size(); ++position)
        if (messages[position].id() == id) return position;
    return std::nullopt;
}

const SmartDocument::Message* SmartDocument::message(const Identifier& id) const {
    auto position = index(id);
    return position ? &messages[*position] : nullptr;
}

std::optional<SmartDocument::Provider> SmartDocument::lastProvider(const std::optional<Identifier>& accountID) const {
    return reversedTurns(messages, [&](const Turn& turn) -> std::optional<Provider> {
        if (!accountID) return turn.provider;
        if (turn.input && turn.input->user.accountID() == accountID) return turn.provider;
        return std::nullopt;
    });
}

bool SmartDocument::hasRemoteTurns() const {
    return std::any_of(messages.begin(), messages.end(),
                       [](const Message& message) { return message.turn() && message.turn()->provider.isRemote(); });
}

std::vector<Identifier> SmartDocument::terminalTurnIDs() const {
    std::vector<Identifier> identifiers;
    for (const Message& message : messages)
        if (const Turn* turn = message.turn(); turn && turn->state.isTerminal()) identifiers.push_back(turn->id);
    return identifiers;
}

std::optional<Identifier> SmartDocument::messageIDWaitingForLLMResponse() const {
    return reversedTurns(messages, [](const Turn& turn) -> std::optional<Identifier> {
        if (turn.outputs.empty()) return turn.id;
        return std::nullopt;
    });
}

std::optional<SmartDocument::UserInput> SmartDocument::userInputWaitingForLLMResponse() const {
    return reversedTurns(messages, [](const Turn& turn) -> std::optional<UserInput> {
        if (turn.outputs.empty() && turn.input) return turn.input;
        return std::nullopt;
    });
}

std::string SmartDocument::renderedAsPlainText(
    const std::function<std::optional<std::string>(const User&)>& nameForUser,
    const std::function<std::optional<std::string>(const ToolCall&)>& describeToolCall) const {
    std::string text;
    auto appendWritten = [&](const User& user, const std::string& content) {
        if (auto name = nameForUser(user))
            append(text, *name + ": " + content);
        else
            append(text, content);
    };
    for (const Message& message : messages) {
        if (const UserAnnotation* note = message.annotation()) appendWritten(note->user, note->content);
        const Turn* turn = message.turn();
        if (!turn) continue;
        if (turn->input) appendWritten(turn->input->user, turn->input->content);
        for (const AssistantOutputOrTool& entry : turn->outputs) {
            if (const AssistantOutput* output = entry.assistant()) {
                append(text, output->content);
                if (!output->toolCalls) continue;
                std::string names;
                for (const ToolCall& call : *output->toolCalls) {
                    if (!names.empty()) names += ", ";
                    names += describeToolCall(call).value_or(withSpaces(call.function.name));
                }
                append(text, "Calling " + std::to_string(output->toolCalls->size()) + " tool(s)... (" + names + ")");
            } else if (entry.isTool()) {
                append(text, "Tool call complete.");
            } else if (const ProposedActionSet* round = entry.proposedActions()) {
                for (const ProposedAction& action : round->actions) append(text, "Proposed: " + action.description);
            } else if (const ApprovalDecisionSet* decisions = entry.approvalDecisions()) {
                for (const ApprovalDecision& decision : decisions->decisions)
                    append(text,
                           "Decision: " + decision.proposalID + " approved=" + (decision.approved ? "true" : "false"));
            }
        }
    }
    return text;
}

JSON SmartDocument::toJSON() const {
    WireWriter writer;
    writer.put("messages", arrayOf(messages)).putIfPresent("name", name);
    return std::move(writer).json();
}

SmartDocument SmartDocument::fromJSON(const JSON& value) {
    JSONReader reader(value);
    auto messages = reader.decode<std::vector<Message>>("messages");
    return SmartDocument{reader.decodeIfPresent<std::string>("name"), std::move(messages)};
}

bool operator==(const SmartDocument& left, const SmartDocument& right) {
    return left.name == right.name && left.messages == right.messages;
}

std::size_t SmartDocument::hash() const noexcept {
    return hashFields(name, messages);
}

}  // namespace quoril::Models
