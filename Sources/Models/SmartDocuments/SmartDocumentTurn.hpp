#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentCoding.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputEntry.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Models/SmartDocuments/SmartDocumentTurnState.hpp"
#include "Platform/Foundation/Date.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quoril::Models {

// One exchange between the user and a model: who was asked, with which system prompt, the user's input,
// everything the model and the tools produced, and where the turn stands.
struct SmartDocument::Turn {
    using State = TurnState;
    using Retry = TurnRetry;

    Identifier id;
    Date date;
    Provider provider;
    SystemPrompt systemPromptType;
    // Absent for a turn read from the oldest form.
    std::optional<UserInput> input;
    std::vector<AssistantOutputOrTool> outputs;
    State state;

    // Without a state the turn is completed when it has outputs and pending otherwise.
    Turn(Identifier id, Date date, Provider provider, SystemPrompt systemPromptType, std::optional<UserInput> input,
         std::vector<AssistantOutputOrTool> outputs, std::optional<State> state = std::nullopt);

    // The custom prompt's text, or "DEFAULT_SYSTEM_PROMPT".
    std::string systemPrompt() const { return systemPromptType.text(); }
    void setSystemPrompt(std::string_view text) { systemPromptType = SystemPrompt::fromText(text); }
    // The identifiers of the turn's two halves: the bytes of id followed by "-input" or "-output".
    Identifier inputID() const;
    Identifier outputID() const;

    // Failed, completed or canceled.
    bool isActionable() const noexcept { return state.isTerminal(); }
    bool canCancel() const noexcept { return state.canCancel(); }
    bool canRetry() const noexcept { return state.canRetry(); }
    std::optional<ProposedActionSet> pendingApprovalRound() const { return Models::pendingApprovalRound(outputs); }
    std::optional<std::pair<ProposedActionSet, ApprovalDecisionSet>> unexecutedApprovalRound() const {
        return Models::unexecutedApprovalRound(outputs);
    }

    // The current form: {"type": "turn", "id", "date", "provider", "system_prompt", "user_input" when present,
    // "outputs", "state" unless completed}, dates in the coder's form.
    JSON toJSON(SmartDocumentCoding::DateForm form = SmartDocumentCoding::DateForm::precise) const;
    // Reads the current form and the older "user_assistant_exchange" and "assistant_output" forms. A "state"
    // that does not read counts as absent; legacy Gemini signatures on tool calls become their reasoning when
    // the provider below the remote layers is Gemini (directly or through the proxy) and are dropped otherwise.
    static Turn fromJSON(const JSON& value,
                         SmartDocumentCoding::DateForm form = SmartDocumentCoding::DateForm::precise);

    friend bool operator==(const Turn&, const Turn&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
