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
    const auto now = Workflow::now();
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
                                                         Workflow::creationTime(now, activities.size())));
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
    const auto now = Workflow::now();
    std::vector<Models::OutgoingActivity> activities;
    activities.reserve(ids.size());
    for (const auto& id : ids)
        activities.emplace_back(OutgoingTimelineActivity(
            Workflow::newIdentifier(), timeline->id,
            OutgoingTimelineActivity::Type{OutgoingTimelineActivity::RemoveItemFromSpace{id, spaceID}}, 0, false,
            Workflow::creationTime(now, activities.size())));
    database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        for (const auto& activity : activities)
            Database::OutgoingActivityTable::insertAndCompact(activity, transaction);
        Database::ItemMembershipTable::remove(ids, spaceID, transaction);
    });
}

}  // namespace quoril::ApplicationStore
