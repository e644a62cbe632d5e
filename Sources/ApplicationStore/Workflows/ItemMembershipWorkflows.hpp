#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Models/Spaces/DayDate.hpp"

#include <string_view>
#include <vector>

// Items joining and leaving spaces.
namespace quoril::ApplicationStore {

struct AddItemsToSpaceWorkflowErrorTraits {
    enum class Case { missingItem, missingKeyPair, missingSpace, missingTimeline };
    static constexpr std::string_view domain = "AddItemsToSpaceWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using AddItemsToSpaceWorkflowError = WorkflowError<AddItemsToSpaceWorkflowErrorTraits>;

struct RemoveItemsFromSpaceWorkflowErrorTraits {
    // missingTimeline carries the space's identifier.
    enum class Case { missingTimeline };
    static constexpr std::string_view domain = "RemoveItemsFromSpaceWorkflowError";
    static std::string_view caseName(Case) noexcept { return "missingTimeline"; }
};
using RemoveItemsFromSpaceWorkflowError = WorkflowError<RemoveItemsFromSpaceWorkflowErrorTraits>;

struct AddItemsToSpaceWorkflow {
    // Makes the items that are not yet members of the space members on the day, each with its key sealed
    // for the space's newest key pair and its add_item_to_space queued, in one transaction. Items already in
    // the space are left alone; an unknown item fails the whole call before anything is written.
    static void run(const std::vector<Identifier>& ids, const Identifier& spaceID, const Models::DayDate& day,
                    SQLite::DatabaseProtocol& database);
};

struct RemoveItemsFromSpaceWorkflow {
    // Ends the items' memberships of the space and queues remove_item_from_space for each, in one transaction.
    static void run(const std::vector<Identifier>& ids, const Identifier& spaceID, SQLite::DatabaseProtocol& database);
    static void queueRemoveActivities(const std::vector<Identifier>& ids, const Identifier& spaceID,
                                      SQLite::DatabaseProtocol& database);
};

}  // namespace quoril::ApplicationStore
