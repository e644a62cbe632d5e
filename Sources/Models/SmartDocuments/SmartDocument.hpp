#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::Models {

// One AI conversation: its messages, oldest first, and an optional name. It is also the namespace of the
// values it is made of, each defined in a header of its own: SmartDocumentParticipants.hpp (who wrote what),
// SmartDocumentOutputs.hpp (answers, tool calls and results), SmartDocumentApprovals.hpp (approval rounds),
// SmartDocumentOutputEntry.hpp (a turn's outputs), SmartDocumentTurnState.hpp (a turn's state),
// SmartDocumentProvider.hpp (the model that answers), SmartDocumentTurn.hpp (a turn) and
// SmartDocumentMessage.hpp (a message, and the document's queries and coded form).
struct SmartDocument {
    struct User;
    struct UserInput;
    struct SystemPrompt;
    struct UserAnnotation;

    struct ResponsesAPIReasoningSummaryItem;
    struct ClaudeThinkingBlock;
    struct MistralThinkingBlock;
    struct ToolFunction;
    struct ToolCall;
    struct Tool;
    struct AssistantOutput;

    struct ProposedAction;
    struct ProposedActionSet;
    struct ApprovalDecision;
    struct ApprovalDecisionSet;

    class AssistantOutputOrTool;

    class Provider;

    // A turn's processing state and its retry record, which the turn names Turn::State and Turn::Retry.
    struct TurnRetry;
    class TurnState;
    struct Turn;

    class Message;

    // The names of the background jobs that work on documents, as other parts store and compare them.
    struct Job {
        static constexpr std::string_view smartRename = "smart_rename";
    };

    std::optional<std::string> name;
    std::vector<Message> messages;

    // The position or the message of the first message with the identifier (a context message by its
    // attachment's identifier).
    std::optional<std::size_t> index(const Identifier& id) const;
    const Message* message(const Identifier& id) const;
    // The provider of the latest turn; given an account, of the latest turn whose input that account wrote.
    std::optional<Provider> lastProvider(const std::optional<Identifier>& accountID) const;
    bool hasRemoteTurns() const;
    // Turns that failed, completed or were canceled, in document order.
    std::vector<Identifier> terminalTurnIDs() const;
    // The latest turn without outputs (whatever its state), and the input of the latest one that has an input.
    std::optional<Identifier> messageIDWaitingForLLMResponse() const;
    std::optional<UserInput> userInputWaitingForLLMResponse() const;
    bool isEmpty() const noexcept { return messages.empty(); }
    // The conversation as text for search, pieces separated by one blank line; a tool call is named by
    // describeToolCall or, failing that, by its function's name with "_" as spaces.
    std::string renderedAsPlainText(
        const std::function<std::optional<std::string>(const User&)>& nameForUser,
        const std::function<std::optional<std::string>(const ToolCall&)>& describeToolCall) const;

    // {"messages": [...], "name" when present}; reading ignores other members.
    JSON toJSON() const;
    static SmartDocument fromJSON(const JSON& value);

    friend bool operator==(const SmartDocument& left, const SmartDocument& right);
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
