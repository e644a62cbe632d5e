#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/ItemReaction.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>
#include <optional>
#include <string>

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

struct BackfillDayForItemInSpaceErrorTraits {
    enum class Case { missingItemMembership };
    static constexpr std::string_view domain = "BackfillDayForItemInSpaceError";
    static std::string_view caseName(Case) noexcept { return "missingItemMembership"; }
};
using BackfillDayForItemInSpaceError = WorkflowError<BackfillDayForItemInSpaceErrorTraits>;

struct UpdateItemMembershipMetadataWorkflowErrorTraits {
    // Each case carries the space's identifier; missingItemMemberships also the requested items that are not
    // in the space.
    enum class Case { missingItemMemberships, missingKeyPair, missingSpace, missingTimeline };
    static constexpr std::string_view domain = "UpdateItemMembershipMetadataWorkflow.Error";
    static std::string_view caseName(Case errorCase) noexcept;
};

class UpdateItemMembershipMetadataWorkflowError
    : public WorkflowError<UpdateItemMembershipMetadataWorkflowErrorTraits> {
public:
    UpdateItemMembershipMetadataWorkflowError(Case errorCase, Identifier spaceID,
                                              std::vector<Identifier> itemIDs = {})
        : WorkflowError(errorCase, std::move(spaceID)), itemIDs_(std::move(itemIDs)) {}

    const Identifier& spaceID() const noexcept { return *recordID(); }
    const std::vector<Identifier>& itemIDs() const noexcept { return itemIDs_; }

    friend bool operator==(const UpdateItemMembershipMetadataWorkflowError& first,
                           const UpdateItemMembershipMetadataWorkflowError& second) noexcept {
        return first.errorCase() == second.errorCase() && first.recordID() == second.recordID() &&
               first.itemIDs_ == second.itemIDs_;
    }

private:
    std::vector<Identifier> itemIDs_;
};

struct UpdateItemReactionWorkflowErrorTraits {
    enum class Case { missingItem, missingItemMembership, missingKeyPair, missingTimeline };
    static constexpr std::string_view domain = "UpdateItemReactionWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using UpdateItemReactionWorkflowError = WorkflowError<UpdateItemReactionWorkflowErrorTraits>;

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

// The days an item stands on in a space and the reactions to it there; each change is announced with
// update_item_in_space_metadata, the reactions sealed for the space's newest key pair.
struct UpdateItemMembershipMetadataWorkflow {
    using Error = UpdateItemMembershipMetadataWorkflowError;

    // Puts the items, which must all be members of the space, on the day; those already on it are left alone.
    static void add(const Models::DayDate& day, const Identifier& toSpaceID, const std::vector<Identifier>& itemIDs,
                    SQLite::DatabaseProtocol& database);
    // Takes those of the items that are on the day off it; returns them, in the requested order.
    static std::vector<Identifier> remove(const Models::DayDate& day, const Identifier& toSpaceID,
                                          const std::vector<Identifier>& itemIDs, SQLite::DatabaseProtocol& database);
    // Writes the item's reactions in the space with the UI version and announces them.
    static void update(const std::vector<Models::ItemReaction>& reactions, const Identifier& itemID,
                       const Identifier& spaceID, std::optional<std::int64_t> uiVersion,
                       SQLite::DatabaseProtocol& database);

    // The bodies, each in one transaction on the handle it is given.
    static void addItemsToDay(const Models::DayDate& day, const Identifier& spaceID,
                              const std::vector<Identifier>& itemIDs, SQLite::DatabaseProtocol& database);
    static std::vector<Identifier> removeItemsFromDay(const Models::DayDate& day, const Identifier& spaceID,
                                                      const std::vector<Identifier>& itemIDs,
                                                      SQLite::DatabaseProtocol& database);
    static void applyReactions(const std::vector<Models::ItemReaction>& reactions, const Identifier& itemID,
                               const Identifier& spaceID, std::optional<std::int64_t> uiVersion,
                               SQLite::DatabaseProtocol& database);
    // Queues the membership's current metadata; a membership that is gone is nothing to announce.
    static void queueMembershipUpdate(const Identifier& itemID, const Identifier& spaceID,
                                      const Models::SpaceKeyPair& target, const Identifier& timelineID,
                                      SQLite::DatabaseProtocol& database);
};

struct BackfillDayForItemInSpaceWorkflow {
    // Gives a membership that stands on no day its first day.
    static void run(SQLite::DatabaseProtocol& database, const Identifier& spaceID, const Identifier& itemID,
                    const Models::DayDate& day);
};

struct RemoveItemsFromDayWorkflow {
    // Takes the items off the day; those that are then on no day of the space leave it. Returns those, in the
    // requested order.
    static std::vector<Identifier> run(const std::vector<Identifier>& ids, const Models::DayDate& day,
                                       const Identifier& spaceID, SQLite::DatabaseProtocol& database);
};

struct ToggleItemReactionWorkflow {
    // Adds the user to the item's reaction with the emoji in the space, or takes the user out of it (a
    // reaction no one holds any longer goes), and announces the reactions.
    static Task<void> run(std::string emoji, std::optional<std::int64_t> uiVersion, Identifier forID,
                          Identifier spaceID, Models::CurrentUser user, std::shared_ptr<Database::Database> database);
    static void applyToggle(const std::string& emoji, std::optional<std::int64_t> uiVersion, const Identifier& itemID,
                            const Identifier& spaceID, const Models::CurrentUser& user,
                            const Models::SpaceKeyPair& target, const Identifier& timelineID,
                            SQLite::DatabaseProtocol& transaction);
};

}  // namespace quoril::ApplicationStore
