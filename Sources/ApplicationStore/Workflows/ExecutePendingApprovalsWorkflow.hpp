#pragma once

#include "Models/SmartDocuments/SmartDocument.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputs.hpp"

#include <map>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {

// Running the tool calls a user approved in a smart document's turn.
struct ExecutePendingApprovalsWorkflow {
    // Each result whose call has a feedback text, with that text under "user_feedback" in its content
    // (replacing any value there); the others unchanged; same count and order as given.
    static std::vector<Models::SmartDocument::Tool> addingUserFeedback(
        const std::vector<Models::SmartDocument::Tool>& results,
        const std::map<std::string, std::string>& feedbackByToolCallID);
};

}  // namespace quoril::ApplicationStore
