#include "ApplicationStore/Workflows/ExecutePendingApprovalsWorkflow.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Tool = Models::SmartDocument::Tool;

TEST(ApprovalFeedback, WritesEachTextIntoTheResultsOfItsCallAndKeepsTheRest) {
    const std::vector<Tool> results{
        {"call-1", {{"output", JSON("done")}, {"user_feedback", JSON(std::int64_t(3))}}},
        {"call-2", {{"output", JSON("left alone")}}},
        {"call-3", {}},
        {"call-1", {{"user_feedback", JSON(true)}}},
    };
    const std::map<std::string, std::string> feedback{
        {"call-1", "  keep it short "}, {"call-3", "thanks"}, {"call-9", "nobody's"}};

    const auto changed = ExecutePendingApprovalsWorkflow::addingUserFeedback(results, feedback);
    const std::vector<Tool> expected{
        {"call-1", {{"output", JSON("done")}, {"user_feedback", JSON("  keep it short ")}}},
        {"call-2", {{"output", JSON("left alone")}}},
        {"call-3", {{"user_feedback", JSON("thanks")}}},
        {"call-1", {{"user_feedback", JSON("  keep it short ")}}},
    };
    EXPECT_EQ(changed, expected);

    EXPECT_EQ(ExecutePendingApprovalsWorkflow::addingUserFeedback(results, {}), results);
    EXPECT_TRUE(ExecutePendingApprovalsWorkflow::addingUserFeedback({}, feedback).empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore
