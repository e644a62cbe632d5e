#include "Models/SmartDocuments/SmartDocumentOutputEntry.hpp"

#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Error/Error.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace quoril::Models {

namespace {

using Outputs = std::vector<SmartDocument::AssistantOutputOrTool>;

const SmartDocument::ProposedActionSet* latestRound(const Outputs& outputs) {
    for (auto entry = outputs.rbegin(); entry != outputs.rend(); ++entry)
        if (const auto* round = entry->proposedActions()) return round;
    return nullptr;
}

template <typename Record>
std::optional<Record> attempt(const JSON& value) {
    try {
        return Record::fromJSON(value);
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace

JSON SmartDocument::AssistantOutputOrTool::toJSON() const {
    return std::visit([](const auto& payload) { return payload.toJSON(); }, value_);
}

SmartDocument::AssistantOutputOrTool SmartDocument::AssistantOutputOrTool::fromJSON(const JSON& value) {
    // Each form checks its own "type" first, so only the form that the type names can read the value: trying
    // that one alone gives what trying all four in order gives, without three failed attempts per entry.
    const std::string* type = value.stringValue("type");
    if (type && *type == "proposed_actions") {
        if (auto round = attempt<ProposedActionSet>(value)) return std::move(*round);
    } else if (type && *type == "approval_decisions") {
        if (auto decisions = attempt<ApprovalDecisionSet>(value)) return std::move(*decisions);
    } else if (type && *type == "assistant_output") {
        if (auto output = attempt<AssistantOutput>(value)) return std::move(*output);
    } else if (type && *type == "tool") {
        if (auto tool = attempt<Tool>(value)) return std::move(*tool);
    }
    throw DecodingError(DecodingError::Case::dataCorrupted, {},
                        "Could not decode as AssistantOutput, Tool, ProposedActionSet, or ApprovalDecisionSet");
}

std::size_t SmartDocument::AssistantOutputOrTool::hash() const noexcept {
    std::size_t seed = value_.index();
    std::visit([&](const auto& payload) { hashCombine(seed, payload.hash()); }, value_);
    return seed;
}

std::optional<SmartDocument::ProposedActionSet> pendingApprovalRound(const Outputs& outputs) {
    const auto* round = latestRound(outputs);
    if (!round) return std::nullopt;
    const bool decided = std::any_of(outputs.begin(), outputs.end(), [&](const auto& entry) {
        const auto* decisions = entry.approvalDecisions();
        return decisions && decisions->roundID == round->id;
    });
    if (decided) return std::nullopt;
    return *round;
}

std::optional<std::pair<SmartDocument::ProposedActionSet, SmartDocument::ApprovalDecisionSet>> unexecutedApprovalRound(
    const Outputs& outputs) {
    const auto* round = latestRound(outputs);
    if (!round) return std::nullopt;
    const SmartDocument::ApprovalDecisionSet* decisions = nullptr;
    std::set<std::string, std::less<>> toolResultIDs;
    for (const auto& entry : outputs) {
        if (const auto* set = entry.approvalDecisions(); set && set->roundID == round->id) decisions = set;
        if (const auto* tool = entry.tool()) toolResultIDs.insert(tool->id);
    }
    if (!decisions) return std::nullopt;
    for (const auto& decision : decisions->decisions) {
        const auto* action = round->action(decision.proposalID);
        if (!action) continue;
        bool carriedOut = true;
        if (decision.approved) {
            if (const auto* call = action->toolCall(decision.alternativeID))
                carriedOut = toolResultIDs.contains(call->id);
        } else {
            carriedOut = toolResultIDs.contains(action->id);
        }
        if (!carriedOut) return std::pair(*round, *decisions);
    }
    return std::nullopt;
}

}  // namespace quoril::Models
