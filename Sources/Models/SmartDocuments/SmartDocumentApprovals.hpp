#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputs.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quoril::Models {

// A tool call put to the user before it runs: approved or rejected as a whole (binary), or one of several
// alternatives chosen (chooseOne). Ids are not checked for existence or uniqueness; lookups take the first.
struct SmartDocument::ProposedAction {
    struct Alternative {
        std::string id;
        std::string label;
        ToolCall toolCall;

        JSON toJSON() const;
        static Alternative fromJSON(const JSON& value);
        friend bool operator==(const Alternative&, const Alternative&) = default;
        std::size_t hash() const noexcept { return hashFields(id, label, toolCall); }
    };

    struct Binary {
        ToolCall toolCall;
        friend bool operator==(const Binary&, const Binary&) = default;
    };
    struct ChooseOne {
        std::vector<Alternative> alternatives;
        std::optional<std::string> recommendedID;
        friend bool operator==(const ChooseOne&, const ChooseOne&) = default;
    };

    struct Shape {
        std::variant<Binary, ChooseOne> value;

        JSON toJSON() const;
        static Shape fromJSON(const JSON& value);
        friend bool operator==(const Shape&, const Shape&) = default;
        std::size_t hash() const noexcept;
    };

    std::string id;
    std::string description;
    std::optional<std::string> preview;
    Shape shape;

    // The call that approving runs: a binary proposal's call whatever the argument; for chooseOne the first
    // alternative with that id, and none without an id (the recommendation is no fallback).
    const ToolCall* toolCall(const std::optional<std::string>& alternativeID) const noexcept;

    JSON toJSON() const;
    static ProposedAction fromJSON(const JSON& value);
    friend bool operator==(const ProposedAction&, const ProposedAction&) = default;
    std::size_t hash() const noexcept { return hashFields(id, description, preview, shape); }
};

// One approval round: the proposals put to the user together.
struct SmartDocument::ProposedActionSet {
    Identifier id;
    std::vector<ProposedAction> actions;

    const ProposedAction* action(std::string_view id) const noexcept;

    JSON toJSON() const;
    static ProposedActionSet fromJSON(const JSON& value);
    friend bool operator==(const ProposedActionSet&, const ProposedActionSet&) = default;
    std::size_t hash() const noexcept { return hashFields(id, actions); }
};

struct SmartDocument::ApprovalDecision {
    std::string proposalID;
    bool approved = false;
    // The chosen alternative of a chooseOne proposal.
    std::optional<std::string> alternativeID;
    std::optional<std::string> feedback;

    JSON toJSON() const;
    static ApprovalDecision fromJSON(const JSON& value);
    friend bool operator==(const ApprovalDecision&, const ApprovalDecision&) = default;
    std::size_t hash() const noexcept { return hashFields(proposalID, approved, alternativeID, feedback); }
};

// The user's answer to one round.
struct SmartDocument::ApprovalDecisionSet {
    Identifier roundID;
    std::vector<ApprovalDecision> decisions;

    const ApprovalDecision* decision(std::string_view proposalID) const noexcept;

    JSON toJSON() const;
    static ApprovalDecisionSet fromJSON(const JSON& value);
    friend bool operator==(const ApprovalDecisionSet&, const ApprovalDecisionSet&) = default;
    std::size_t hash() const noexcept { return hashFields(roundID, decisions); }
};

}  // namespace quoril::Models
