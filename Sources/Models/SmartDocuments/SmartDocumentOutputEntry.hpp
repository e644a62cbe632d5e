#pragma once

#include "JSON/JSON.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentApprovals.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputs.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace quoril::Models {

// One entry of a turn's outputs. It has no object of its own: it is written as its payload, whose "type"
// tells the forms apart.
class SmartDocument::AssistantOutputOrTool {
public:
    using Value = std::variant<AssistantOutput, Tool, ProposedActionSet, ApprovalDecisionSet>;

    AssistantOutputOrTool(AssistantOutput output) : value_(std::move(output)) {}
    AssistantOutputOrTool(Tool tool) : value_(std::move(tool)) {}
    AssistantOutputOrTool(ProposedActionSet round) : value_(std::move(round)) {}
    AssistantOutputOrTool(ApprovalDecisionSet decisions) : value_(std::move(decisions)) {}

    const Value& value() const noexcept { return value_; }
    bool isTool() const noexcept { return std::holds_alternative<Tool>(value_); }
    const AssistantOutput* assistant() const noexcept { return std::get_if<AssistantOutput>(&value_); }
    const Tool* tool() const noexcept { return std::get_if<Tool>(&value_); }
    const ProposedActionSet* proposedActions() const noexcept { return std::get_if<ProposedActionSet>(&value_); }
    const ApprovalDecisionSet* approvalDecisions() const noexcept { return std::get_if<ApprovalDecisionSet>(&value_); }

    JSON toJSON() const;
    // Tries a proposal round, a decision set, an assistant output and a tool result, in that order, and keeps
    // the first that reads; when none does, dataCorrupted "Could not decode as AssistantOutput, Tool,
    // ProposedActionSet, or ApprovalDecisionSet" (the attempts' own errors are dropped).
    static AssistantOutputOrTool fromJSON(const JSON& value);

    friend bool operator==(const AssistantOutputOrTool&, const AssistantOutputOrTool&) = default;
    std::size_t hash() const noexcept;

private:
    Value value_;
};

// The approval status of a turn's outputs; only the latest proposal round (the last proposal set) is examined.
// The latest round while no decision set answers it anywhere in the outputs.
std::optional<SmartDocument::ProposedActionSet> pendingApprovalRound(
    const std::vector<SmartDocument::AssistantOutputOrTool>& outputs);
// The latest round with its last decision set, while a decision of that set is not carried out: an approved
// decision needs the tool result of the call it approves, a rejected one a tool result with the proposal's id;
// a decision for a proposal the round lacks needs nothing.
std::optional<std::pair<SmartDocument::ProposedActionSet, SmartDocument::ApprovalDecisionSet>> unexecutedApprovalRound(
    const std::vector<SmartDocument::AssistantOutputOrTool>& outputs);

}  // namespace quoril::Models
