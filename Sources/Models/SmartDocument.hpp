#pragma once

namespace quoril::Models {

// One AI conversation, and the namespace of the values it is made of. Each part is defined in a header of
// its own: SmartDocumentParticipants.hpp (who wrote what), SmartDocumentOutputs.hpp (answers, tool calls and
// results), SmartDocumentApprovals.hpp (approval rounds), SmartDocumentOutputEntry.hpp (a turn's outputs),
// SmartDocumentTurnState.hpp (a turn's state).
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

    // A turn's processing state and its retry record (SmartDocumentTurnState.hpp).
    struct TurnRetry;
    class TurnState;
};

}  // namespace quoril::Models
