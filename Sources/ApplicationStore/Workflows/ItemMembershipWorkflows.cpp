#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"

#include "ApplicationStore/Helpers/EncryptedFields.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Models/Spaces/ItemMembership.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace quoril::ApplicationStore {

using Models::OutgoingTimelineActivity;

std::string_view AddItemsToSpaceWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    switch (errorCase) {
        case Case::missingItem: return "missingItem";
        case Case::missingKeyPair: return "missingKeyPair";
        case Case::missingSpace: return "missingSpace";
        case Case::missingTimeline: return "missingTimeline";
    }
    return "missingItem";
}

std::string_view UpdateItemMembershipMetadataWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    switch (errorCase) {
        case Case::missingItemMemberships: return "missingItemMemberships";
        case Case::missingKeyPair: return "missingKeyPair";
        case Case::missingSpace: return "missingSpace";
        case Case::missingTimeline: return "missingTimeline";
    }
    return "missingSpace";
}

std::string_view UpdateItemReactionWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    switch (errorCase) {
        case Case::missingItem: return "missingItem";
        case Case::missingItemMembership: return "missingItemMembership";
        case Case::missingKeyPair: return "missingKeyPair";
        case Case::missingTimeline: return "missingTimeline";
    }
    return "missingItem";
}

namespace {

// The identifiers once each, in the order first asked for, so that activities go out in a predictable order.
std::vector<Identifier> uniqued(const std::vector<Identifier>& ids) {
    std::vector<Identifier> result;
    std::unordered_set<Identifier> seen;
    for (const auto& id : ids)
        if (seen.insert(id).second) result.push_back(id);
    return result;
}

std::unordered_set<Identifier> asSet(const std::vector<Identifier>& ids) {
    return std::unordered_set<Identifier>(ids.begin(), ids.end());
}

struct SpaceTarget {
    Models::SpaceKeyPair keyPair;
    Identifier timelineID;
};

// The checks shared by the day and reaction changes: the space, then its key pairs, then its timeline.
SpaceTarget loadSpaceTarget(const Identifier& spaceID, SQLite::DatabaseProtocol& database) {
    using Error = UpdateItemMembershipMetadataWorkflowError;
    if (!Database::SpaceTable::getForID(spaceID, database)) throw Error(Error::Case::missingSpace, spaceID);
    auto target = Workflow::targetKeyPair(spaceID, database);
    if (!target) throw Error(Error::Case::missingKeyPair, spaceID);
    const auto timeline = Database::TimelineTable::getForSpaceID(spaceID, database);
    if (!timeline) throw Error(Error::Case::missingTimeline, spaceID);
    return SpaceTarget{std::move(*target), timeline->id};
}

Models::OutgoingActivity membershipUpdate(const Identifier& itemID, const Identifier& spaceID,
                                          const Models::ItemMembership::Metadata& metadata, std::int64_t generation,
                                          const Models::SpaceKeyPair& target, const Identifier& timelineID) {
    OutgoingTimelineActivity::UpdateItemInSpaceMetadata payload{.itemID = itemID,
                                                                .spaceID = spaceID,
                                                                .targetPublicKeyID = target.id,
                                                                .metadata = sealingEncryptedFields(metadata.json(), target),
                                                                .generation = generation};
    return Models::OutgoingActivity(OutgoingTimelineActivity(Workflow::newIdentifier(), timelineID,
                                                             OutgoingTimelineActivity::Type{std::move(payload)}, 0,
                                                             false, Workflow::nextCreationTime()));
}

}  // namespace

void UpdateItemMembershipMetadataWorkflow::add(const Models::DayDate& day, const Identifier& toSpaceID,
                                               const std::vector<Identifier>& itemIDs,
                                               SQLite::DatabaseProtocol& database) {
    addItemsToDay(day, toSpaceID, itemIDs, database);
}

std::vector<Identifier> UpdateItemMembershipMetadataWorkflow::remove(const Models::DayDate& day,
                                                                     const Identifier& toSpaceID,
                                                                     const std::vector<Identifier>& itemIDs,
                                                                     SQLite::DatabaseProtocol& database) {
    return removeItemsFromDay(day, toSpaceID, itemIDs, database);
}

void UpdateItemMembershipMetadataWorkflow::update(const std::vector<Models::ItemReaction>& reactions,
                                                  const Identifier& itemID, const Identifier& spaceID,
                                                  std::optional<std::int64_t> uiVersion,
                                                  SQLite::DatabaseProtocol& database) {
    applyReactions(reactions, itemID, spaceID, uiVersion, database);
}

void UpdateItemMembershipMetadataWorkflow::addItemsToDay(const Models::DayDate& day, const Identifier& spaceID,
                                                         const std::vector<Identifier>& itemIDs,
                                                         SQLite::DatabaseProtocol& database) {
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        const auto target = loadSpaceTarget(spaceID, transaction);
        const auto requested = uniqued(itemIDs);
        const auto members = asSet(Database::SpaceTable::getItemIDsForID(spaceID, transaction));
        std::vector<Identifier> outside;
        for (const auto& id : requested)
            if (!members.contains(id)) outside.push_back(id);
        if (!outside.empty()) throw Error(Error::Case::missingItemMemberships, spaceID, std::move(outside));

        const auto onDay = asSet(Database::SpaceTable::getItemIDsForDay(day, spaceID, transaction));
        std::vector<Identifier> remaining;
        for (const auto& id : requested)
            if (!onDay.contains(id)) remaining.push_back(id);
        if (remaining.empty()) return;

        Database::SpaceTable::addItemsWithIDs(remaining, spaceID, day, transaction);
        for (const auto& id : remaining)
            queueMembershipUpdate(id, spaceID, target.keyPair, target.timelineID, transaction);
    });
}

std::vector<Identifier> UpdateItemMembershipMetadataWorkflow::removeItemsFromDay(
    const Models::DayDate& day, const Identifier& spaceID, const std::vector<Identifier>& itemIDs,
    SQLite::DatabaseProtocol& database) {
    return database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        const auto target = loadSpaceTarget(spaceID, transaction);
        const auto onDay = asSet(Database::SpaceTable::getItemIDsForDay(day, spaceID, transaction));
        std::vector<Identifier> removed;
        for (const auto& id : uniqued(itemIDs))
            if (onDay.contains(id)) removed.push_back(id);
        if (removed.empty()) return removed;

        Database::SpaceTable::removeItemsWithIDsFromDay(removed, day, spaceID, transaction);
        for (const auto& id : removed)
            queueMembershipUpdate(id, spaceID, target.keyPair, target.timelineID, transaction);
        return removed;
    });
}

void UpdateItemMembershipMetadataWorkflow::applyReactions(const std::vector<Models::ItemReaction>& reactions,
                                                          const Identifier& itemID, const Identifier& spaceID,
                                                          std::optional<std::int64_t> uiVersion,
                                                          SQLite::DatabaseProtocol& database) {
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        const auto target = loadSpaceTarget(spaceID, transaction);
        Database::ItemMembershipTable::update(reactions, uiVersion, itemID, spaceID, transaction);
        queueMembershipUpdate(itemID, spaceID, target.keyPair, target.timelineID, transaction);
    });
}

void UpdateItemMembershipMetadataWorkflow::queueMembershipUpdate(const Identifier& itemID, const Identifier& spaceID,
                                                                 const Models::SpaceKeyPair& target,
                                                                 const Identifier& timelineID,
                                                                 SQLite::DatabaseProtocol& database) {
    const auto membership = Database::ItemMembershipTable::getForSpaceID(spaceID, itemID, database);
    if (!membership) return;
    Database::OutgoingActivityTable::insertAndCompact(
        membershipUpdate(itemID, spaceID, membership->metadata, membership->generation, target, timelineID), database);
}

void BackfillDayForItemInSpaceWorkflow::run(SQLite::DatabaseProtocol& database, const Identifier& spaceID,
                                            const Identifier& itemID, const Models::DayDate& day) {
    using Error = BackfillDayForItemInSpaceError;
    const auto membership = Database::ItemMembershipTable::getForSpaceID(spaceID, itemID, database);
    if (!membership) throw Error(Error::Case::missingItemMembership);
    if (!membership->metadata.days().empty()) return;
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        UpdateItemMembershipMetadataWorkflow::addItemsToDay(day, spaceID, {itemID}, transaction);
    });
}

std::vector<Identifier> RemoveItemsFromDayWorkflow::run(const std::vector<Identifier>& ids, const Models::DayDate& day,
                                                        const Identifier& spaceID, SQLite::DatabaseProtocol& database) {
    if (ids.empty()) return {};
    return database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        const auto removed = UpdateItemMembershipMetadataWorkflow::removeItemsFromDay(day, spaceID, ids, transaction);
        std::vector<Identifier> orphaned;
        for (const auto& id : removed)
            if (Database::SpaceTable::getAllDaysContainingItemID(id, spaceID, transaction).empty())
                orphaned.push_back(id);
        RemoveItemsFromSpaceWorkflow::queueRemoveActivities(orphaned, spaceID, transaction);
        return orphaned;
    });
}

Task<void> ToggleItemReactionWorkflow::run(std::string emoji, std::optional<std::int64_t> uiVersion, Identifier forID,
                                           Identifier spaceID, Models::CurrentUser user,
                                           std::shared_ptr<Database::Database> database) {
    using Error = UpdateItemReactionWorkflowError;
    const auto timeline = Database::TimelineTable::getForSpaceID(spaceID, *database);
    if (!timeline) throw Error(Error::Case::missingTimeline);
    auto target = Workflow::targetKeyPair(spaceID, *database);
    if (!target) throw Error(Error::Case::missingKeyPair);
    if (!Database::ItemTable::getForID(forID, *database)) throw Error(Error::Case::missingItem);

    auto body = [emoji = std::move(emoji), uiVersion, forID, spaceID, user = std::move(user),
                 target = std::move(*target), timelineID = timeline->id](SQLite::DatabaseProtocol& transaction) {
        applyToggle(emoji, uiVersion, forID, spaceID, user, target, timelineID, transaction);
    };
    co_await database->inTransactionAsync(std::move(body));
}

void ToggleItemReactionWorkflow::applyToggle(const std::string& emoji, std::optional<std::int64_t> uiVersion,
                                             const Identifier& itemID, const Identifier& spaceID,
                                             const Models::CurrentUser& user, const Models::SpaceKeyPair& target,
                                             const Identifier& timelineID, SQLite::DatabaseProtocol& transaction) {
    using Error = UpdateItemReactionWorkflowError;
    auto membership = Database::ItemMembershipTable::getForSpaceID(spaceID, itemID, transaction);
    if (!membership) throw Error(Error::Case::missingItemMembership);

    auto reactions = membership->metadata.encryptedReactions();
    const auto found = std::find_if(reactions.begin(), reactions.end(),
                                    [&](const Models::ItemReaction& reaction) { return reaction.emoji == emoji; });
    if (found == reactions.end()) {
        // To the microsecond, as stored and sent, so that the row and the activity hold the same time.
        const Date now = std::chrono::floor<std::chrono::microseconds>(Workflow::now());
        reactions.push_back(Models::ItemReaction{emoji, {user.id()}, now});
    } else if (found->remove(user)) {
        if (found->isEmpty()) reactions.erase(found);
    } else {
        found->insert(user);
    }

    membership->metadata.setEncryptedReactions(reactions);
    const auto activity =
        membershipUpdate(itemID, spaceID, membership->metadata, membership->generation, target, timelineID);
    Database::ItemMembershipTable::update(reactions, uiVersion, itemID, spaceID, transaction);
    Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
}

void AddItemsToSpaceWorkflow::run(const std::vector<Identifier>& ids, const Identifier& spaceID,
                                  const Models::DayDate& day, SQLite::DatabaseProtocol& database) {
    using Error = AddItemsToSpaceWorkflowError;
    if (ids.empty()) return;
    if (!Database::SpaceTable::getForID(spaceID, database)) throw Error(Error::Case::missingSpace);
    const auto target = Workflow::targetKeyPair(spaceID, database);
    if (!target) throw Error(Error::Case::missingKeyPair);
    const auto timeline = Database::TimelineTable::getForSpaceID(spaceID, database);
    if (!timeline) throw Error(Error::Case::missingTimeline);

    const auto members = Database::SpaceTable::getItemIDsForID(spaceID, database);
    const std::unordered_set<Identifier> existing(members.begin(), members.end());
    std::vector<Identifier> kept;
    std::unordered_set<Identifier> seen;
    for (const auto& id : ids)
        if (!existing.contains(id) && seen.insert(id).second) kept.push_back(id);

    const auto metadata = Models::ItemMembership::Metadata::forDays({day}).json();
    std::vector<Models::OutgoingActivity> activities;
    activities.reserve(kept.size());
    for (const auto& id : kept) {
        const auto item = Database::ItemTable::getForID(id, database);
        if (!item) throw Error(Error::Case::missingItem);
        OutgoingTimelineActivity::AddItemToSpace payload{
            .id = id,
            .spaceID = spaceID,
            .targetPublicKeyID = target->id,
            .encryptedItemKey = Encryption::PublicBox::seal(item->key, target->publicKey),
            .metadata = sealingEncryptedFields(metadata, *target)};
        activities.emplace_back(OutgoingTimelineActivity(Workflow::newIdentifier(), timeline->id,
                                                         OutgoingTimelineActivity::Type{std::move(payload)}, 0, false,
                                                         Workflow::nextCreationTime()));
    }
    if (kept.empty()) return;

    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        for (const auto& activity : activities)
            Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
        Database::SpaceTable::addItemsWithIDs(kept, spaceID, day, transaction);
    });
}

void RemoveItemsFromSpaceWorkflow::run(const std::vector<Identifier>& ids, const Identifier& spaceID,
                                       SQLite::DatabaseProtocol& database) {
    queueRemoveActivities(ids, spaceID, database);
}

void RemoveItemsFromSpaceWorkflow::queueRemoveActivities(const std::vector<Identifier>& ids, const Identifier& spaceID,
                                                         SQLite::DatabaseProtocol& database) {
    using Error = RemoveItemsFromSpaceWorkflowError;
    if (ids.empty()) return;
    const auto timeline = Database::TimelineTable::getForSpaceID(spaceID, database);
    if (!timeline) throw Error(Error::Case::missingTimeline, spaceID);
    std::vector<Models::OutgoingActivity> activities;
    activities.reserve(ids.size());
    for (const auto& id : ids)
        activities.emplace_back(OutgoingTimelineActivity(
            Workflow::newIdentifier(), timeline->id,
            OutgoingTimelineActivity::Type{OutgoingTimelineActivity::RemoveItemFromSpace{id, spaceID}}, 0, false,
            Workflow::nextCreationTime()));
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        for (const auto& activity : activities)
            Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
        Database::ItemMembershipTable::remove(ids, spaceID, transaction);
    });
}

}  // namespace quoril::ApplicationStore
