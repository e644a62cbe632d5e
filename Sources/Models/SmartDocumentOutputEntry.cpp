#include "Models/SmartDocumentOutputEntry.hpp"

#include "Models/DecodingError.hpp"
#include "Models/Hashing.hpp"
#include "Platform/Error/Error.hpp"

#include <optional>

namespace quoril::Models {

namespace {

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
    if (auto round = attempt<ProposedActionSet>(value)) return std::move(*round);
    if (auto decisions = attempt<ApprovalDecisionSet>(value)) return std::move(*decisions);
    if (auto output = attempt<AssistantOutput>(value)) return std::move(*output);
    if (auto tool = attempt<Tool>(value)) return std::move(*tool);
    throw DecodingError(DecodingError::Case::dataCorrupted, {},
                        "Could not decode as AssistantOutput, Tool, ProposedActionSet, or ApprovalDecisionSet");
}

std::size_t SmartDocument::AssistantOutputOrTool::hash() const noexcept {
    std::size_t seed = value_.index();
    std::visit([&](const auto& payload) { hashCombine(seed, payload.hash()); }, value_);
    return seed;
}

}  // namespace quoril::Models
