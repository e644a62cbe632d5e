#include "ApplicationStore/Workflows/ExecutePendingApprovalsWorkflow.hpp"

namespace quoril::ApplicationStore {

std::vector<Models::SmartDocument::Tool> ExecutePendingApprovalsWorkflow::addingUserFeedback(
    const std::vector<Models::SmartDocument::Tool>& results,
    const std::map<std::string, std::string>& feedbackByToolCallID) {
    std::vector<Models::SmartDocument::Tool> withFeedback;
    withFeedback.reserve(results.size());
    for (const auto& result : results) {
        auto feedback = feedbackByToolCallID.find(result.id);
        withFeedback.push_back(result);
        if (feedback != feedbackByToolCallID.end())
            withFeedback.back().content.insert_or_assign("user_feedback", JSON(feedback->second));
    }
    return withFeedback;
}

}  // namespace quoril::ApplicationStore
