#include "Models/SmartDocuments/SmartDocumentApprovals.hpp"

#include "Models/SmartDocuments/SmartDocumentCoding.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

using namespace SmartDocumentCoding;

JSON SmartDocument::ProposedAction::Alternative::toJSON() const {
    return std::move(WireWriter().put("id", JSON(id)).put("label", JSON(label)).put("tool_call", toolCall.toJSON()))
        .json();
}

SmartDocument::ProposedAction::Alternative SmartDocument::ProposedAction::Alternative::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string id = reader.decode<std::string>("id");
    std::string label = reader.decode<std::string>("label");
    return {std::move(id), std::move(label), reader.decode<ToolCall>("tool_call")};
}

JSON SmartDocument::ProposedAction::Shape::toJSON() const {
    WireWriter writer;
    if (const auto* binary = std::get_if<Binary>(&value)) {
        writer.put("type", JSON("binary")).put("tool_call", binary->toolCall.toJSON());
    } else {
        const auto& chooseOne = std::get<ChooseOne>(value);
        writer.put("type", JSON("choose_one")).put("alternatives", arrayOf(chooseOne.alternatives));
        writer.putIfPresent("recommended_id", chooseOne.recommendedID);
    }
    return std::move(writer).json();
}

SmartDocument::ProposedAction::Shape SmartDocument::ProposedAction::Shape::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string type = reader.decode<std::string>("type");
    if (type == "binary") return {Binary{reader.decode<ToolCall>("tool_call")}};
    if (type == "choose_one") {
        auto alternatives = reader.decode<std::vector<Alternative>>("alternatives");
        return {ChooseOne{std::move(alternatives), reader.decodeIfPresent<std::string>("recommended_id")}};
    }
    failAtType(reader, "Unknown ProposedAction.Shape type: " + type);
}

std::size_t SmartDocument::ProposedAction::Shape::hash() const noexcept {
    std::size_t seed = value.index();
    if (const auto* binary = std::get_if<Binary>(&value)) {
        hashCombine(seed, hashOf(binary->toolCall));
    } else {
        const auto& chooseOne = std::get<ChooseOne>(value);
        hashCombine(seed, hashFields(chooseOne.alternatives, chooseOne.recommendedID));
    }
    return seed;
}

const SmartDocument::ToolCall* SmartDocument::ProposedAction::toolCall(
    const std::optional<std::string>& alternativeID) const noexcept {
    if (const auto* binary = std::get_if<Binary>(&shape.value)) return &binary->toolCall;
    if (!alternativeID) return nullptr;
    for (const Alternative& alternative : std::get<ChooseOne>(shape.value).alternatives)
        if (alternative.id == *alternativeID) return &alternative.toolCall;
    return nullptr;
}

JSON SmartDocument::ProposedAction::toJSON() const {
    WireWriter writer;
    writer.put("id", JSON(id)).put("description", JSON(description)).putIfPresent("preview", preview);
    writer.put("shape", shape.toJSON());
    return std::move(writer).json();
}

SmartDocument::ProposedAction SmartDocument::ProposedAction::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string id = reader.decode<std::string>("id");
    std::string description = reader.decode<std::string>("description");
    auto preview = reader.decodeIfPresent<std::string>("preview");
    return {std::move(id), std::move(description), std::move(preview), reader.decode<Shape>("shape")};
}

const SmartDocument::ProposedAction* SmartDocument::ProposedActionSet::action(std::string_view id) const noexcept {
    for (const ProposedAction& action : actions)
        if (action.id == id) return &action;
    return nullptr;
}

JSON SmartDocument::ProposedActionSet::toJSON() const {
    return std::move(WireWriter().put("type", JSON("proposed_actions")).put("id", id).put("actions", arrayOf(actions)))
        .json();
}

SmartDocument::ProposedActionSet SmartDocument::ProposedActionSet::fromJSON(const JSON& value) {
    JSONReader reader(value);
    expectType(reader, "proposed_actions");
    Identifier id = reader.decode<Identifier>("id");
    return {std::move(id), reader.decode<std::vector<ProposedAction>>("actions")};
}

JSON SmartDocument::ApprovalDecision::toJSON() const {
    WireWriter writer;
    writer.put("proposal_id", JSON(proposalID)).put("approved", JSON(approved));
    writer.putIfPresent("alternative_id", alternativeID).putIfPresent("feedback", feedback);
    return std::move(writer).json();
}

SmartDocument::ApprovalDecision SmartDocument::ApprovalDecision::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string proposalID = reader.decode<std::string>("proposal_id");
    bool approved = reader.decode<bool>("approved");
    auto alternativeID = reader.decodeIfPresent<std::string>("alternative_id");
    return {std::move(proposalID), approved, std::move(alternativeID), reader.decodeIfPresent<std::string>("feedback")};
}

const SmartDocument::ApprovalDecision* SmartDocument::ApprovalDecisionSet::decision(
    std::string_view proposalID) const noexcept {
    for (const ApprovalDecision& decision : decisions)
        if (decision.proposalID == proposalID) return &decision;
    return nullptr;
}

JSON SmartDocument::ApprovalDecisionSet::toJSON() const {
    return std::move(WireWriter()
                         .put("type", JSON("approval_decisions"))
                         .put("round_id", roundID)
                         .put("decisions", arrayOf(decisions)))
        .json();
}

SmartDocument::ApprovalDecisionSet SmartDocument::ApprovalDecisionSet::fromJSON(const JSON& value) {
    JSONReader reader(value);
    expectType(reader, "approval_decisions");
    Identifier roundID = reader.decode<Identifier>("round_id");
    return {std::move(roundID), reader.decode<std::vector<ApprovalDecision>>("decisions")};
}

}  // namespace quoril::Models
