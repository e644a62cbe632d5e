#include "ApplicationStore/Sync/ActivityProcessor.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"
#include "ApplicationStore/Sync/AttachmentActivitySteps.hpp"
#include "ApplicationStore/Sync/ItemActivitySteps.hpp"

#include "ApplicationStore/Sync/SpaceMerge.hpp"
#include "ApplicationStore/Workflows/CreateTimelineLinkWorkflow.hpp"
#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"

#include <set>

namespace quoril::ApplicationStore {

namespace {

using Database::ActivityTable;
using Database::TimelineTable;
using Models::TimelineActivity;
using SQLite::DatabaseProtocol;

// An activity of one timeline may only touch that timeline's space; a server that relays a member's activity
// without checking must not let it reach the user's other spaces.
class Scope {
public:
    Scope(const TimelineActivity& activity, DatabaseProtocol& database)
        : activity_(activity), timeline_(TimelineTable::getForID(activity.timelineID, database)) {}

    const std::optional<Models::Timeline>& timeline() const noexcept { return timeline_; }
    bool holdsSpace(const Identifier& spaceID) const { return timeline_ && timeline_->spaceID == spaceID; }
    bool holdsKeyPair(const Identifier& keyPairID, DatabaseProtocol& database) const {
        const auto keyPair = Database::SpaceKeyPairTable::getForID(keyPairID, database);
        return !keyPair || holdsSpace(keyPair->spaceID);
    }

    // Marks the activity processed without applying it.
    void skip(DatabaseProtocol& database, std::string_view reason) const {
        ActivitySupport::log().error("skipping activity outside its timeline",
                                     {logPublic("type", std::string(activity_.type.description())),
                                      logPublic("timelineID", activity_.timelineID.base64URLEncodedString()),
                                      logPublic("reason", std::string(reason))});
        ActivityTable::updateIsProcessed(true, activity_.id, database);
    }

private:
    const TimelineActivity& activity_;
    std::optional<Models::Timeline> timeline_;
};

// Runs the block inside the activity's nested transaction, marking it processed; nothing when it already was.
template <typename Block>
auto applying(const TimelineActivity& activity, DatabaseProtocol& database, Block&& block) {
    return ActivityTable::process(activity.id, database, std::forward<Block>(block));
}

void markOnly(const TimelineActivity& activity, DatabaseProtocol& database) {
    ActivityTable::updateIsProcessed(true, activity.id, database);
}

// The account and device lists of a space, which the member activities change alike.
struct AccountMembers {
    using Table = Database::AccountTable;
    static void add(const Identifier& id, const Identifier& spaceID, DatabaseProtocol& database) {
        Database::SpaceTable::addAccountsWithIDs({id}, spaceID, database);
    }
    static void remove(const Identifier& id, const Identifier& spaceID, DatabaseProtocol& database) {
        Database::SpaceTable::removeAccountsWithIDs({id}, spaceID, database);
    }
};

struct DeviceMembers {
    using Table = Database::DeviceTable;
    static void add(const Identifier& id, const Identifier& spaceID, DatabaseProtocol& database) {
        Database::SpaceTable::addDevicesWithIDs({id}, spaceID, database);
    }
    static void remove(const Identifier& id, const Identifier& spaceID, DatabaseProtocol& database) {
        Database::SpaceTable::removeDevicesWithIDs({id}, spaceID, database);
    }
};

// Takes the member off the list of the timeline's space, when the timeline is stored; the member's record stays.
template <typename Members>
void leave(Members, const Identifier& id, const TimelineActivity& activity, DatabaseProtocol& database) {
    if (const auto timeline = TimelineTable::getForID(activity.timelineID, database)) {
        Members::remove(id, timeline->spaceID, database);
    }
}

// Applies one timeline activity by its type, inside the caller's transaction.
struct TimelineApplier {
    const ActivityProcessor& processor;
    const TimelineActivity& activity;
    const Models::CurrentUser& user;
    DatabaseProtocol& database;

    std::vector<FollowUpAction> operator()(const TimelineActivity::AccountLeftTimeline& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::DeviceLeftTimeline& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::AddAccount& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::AddDevice& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::RemoveAccount& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::RemoveDevice& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::AddItemToSpace& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::TickItem& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::UpdateItem& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::UpdateItemInSpaceMetadata& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::UpdateSpace& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::RemoveItemFromSpace& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::DeleteAttachment& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::UpdateAccount& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::UpdateTimeline& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::UpdateTimelineLink& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::CreateTimelineLink& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::CreateAttachment& payload) const;
    std::vector<FollowUpAction> operator()(const TimelineActivity::UpdateAttachment& payload) const;

    // Stores the member and adds it to the timeline's space, when the timeline is stored.
    template <typename Members, typename Member>
    void join(Members, const Member& member) const {
        applying(activity, database, [&](DatabaseProtocol& transaction) {
            Members::Table::upsert(member, transaction);
            if (const auto timeline = TimelineTable::getForID(activity.timelineID, transaction)) {
                Members::add(member.id, timeline->spaceID, transaction);
            }
            return true;
        });
    }

    // Takes the member off the space, and deletes its record when it shares no other timeline with this device.
    template <typename Members>
    void removeMember(Members members, const Identifier& id) const {
        applying(activity, database, [&](DatabaseProtocol& transaction) {
            auto joined = Members::Table::getJoinedTimelineIDsForID(id, transaction);
            std::erase(joined, activity.timelineID);
            if (joined.empty()) Members::Table::deleteWithID(id, transaction);
            leave(members, id, activity, transaction);
            return true;
        });
    }

    // Skips (marks processed, logs) an activity whose space, or whose target key pair's space, is not its timeline's.
    bool isOutsideTimeline(const Identifier& spaceID, const std::optional<Identifier>& keyPairID) const {
        const Scope scope(activity, database);
        if (!scope.holdsSpace(spaceID)) {
            scope.skip(database, "space");
            return true;
        }
        if (keyPairID && !scope.holdsKeyPair(*keyPairID, database)) {
            scope.skip(database, "target key pair");
            return true;
        }
        return false;
    }

    void applyAttachmentActivity(const Models::RemoteAttachment& attachment,
                                 const std::optional<Identifier>& updatedByDeviceID,
                                 const std::optional<Identifier>& updatedByAccountID) const;
};

}  // namespace

std::vector<FollowUpAction> ActivityProcessor::applyTimelineActivity(const TimelineActivity& activity,
                                                                     const Models::CurrentUser& user,
                                                                     DatabaseProtocol& database) const {
    ActivitySupport::log().debug("timeline activity", {logPublic("type", std::string(activity.type.description()))});
    try {
        return std::visit(TimelineApplier{*this, activity, user, database}, activity.type.value);
    } catch (...) {
        ActivitySupport::log().error("could not process",
                                     {logPublic("type", std::string(activity.type.description())),
                                      logPublic("timelineID", activity.timelineID.base64URLEncodedString()),
                                      logPublic("error", errorDescription(std::current_exception()))});
        return {};
    }
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::AccountLeftTimeline& payload) const {
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        leave(AccountMembers{}, payload.id, activity, transaction);
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::DeviceLeftTimeline& payload) const {
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        leave(DeviceMembers{}, payload.id, activity, transaction);
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::AddAccount& payload) const {
    join(AccountMembers{}, Models::Account::fromRemote(payload.account));
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::AddDevice& payload) const {
    join(DeviceMembers{}, Models::Device::fromRemote(payload.device));
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::RemoveAccount& payload) const {
    removeMember(AccountMembers{}, payload.id);
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::RemoveDevice& payload) const {
    removeMember(DeviceMembers{}, payload.id);
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::AddItemToSpace& payload) const {
    if (payload.item.deletedAt) {
        markOnly(activity, database);
        return {};
    }
    if (isOutsideTimeline(payload.spaceID, payload.targetID)) return {};
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        ItemActivitySteps::applyAddItemToSpace(payload, transaction);
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::TickItem& payload) const {
    if (payload.item.deletedAt) {
        markOnly(activity, database);
        return {FollowUpAction{FollowUpAction::DeleteItem{payload.item.id}}};
    }
    if (isOutsideTimeline(payload.spaceID, payload.targetID)) return {};
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        const auto itemKey = ItemActivitySteps::applyTickItem(payload, transaction);
        if (!itemKey) return true;
        // A new attachment with a file is stored with its file before its download is queued: the download row
        // refers to the stored file.
        for (const auto& attachment : payload.item.attachments) {
            if (!attachment.file || attachment.deletedAt) continue;
            if (Database::AttachmentTable::attachmentExistsWithID(attachment.id, transaction)) continue;
            AttachmentActivitySteps::applyAttachment(
                {attachment, *itemKey, attachment.createdByDeviceID, attachment.createdByAccountID,
                 processor.dependencies().fileSystem, user, processor.dependencies().downloadAttachmentPolicy},
                transaction);
        }
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::UpdateItem& payload) const {
    if (payload.item.deletedAt) {
        markOnly(activity, database);
        return {};
    }
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        ItemActivitySteps::applyUpdateItem(payload.item, user, transaction);
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(
    const TimelineActivity::UpdateItemInSpaceMetadata& payload) const {
    if (isOutsideTimeline(payload.spaceID, payload.targetID)) return {};
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        ItemActivitySteps::applyItemInSpaceMetadata(payload, activity, transaction);
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::UpdateSpace& payload) const {
    if (payload.space.deletedAt) {
        markOnly(activity, database);
        return {};
    }
    if (isOutsideTimeline(payload.space.id, std::nullopt)) return {};
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        ItemActivitySteps::applyUpdateSpace(payload.space, activity, transaction);
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::RemoveItemFromSpace& payload) const {
    if (isOutsideTimeline(payload.spaceID, std::nullopt)) return {};
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        Database::ItemMembershipTable::remove({payload.itemID}, payload.spaceID, transaction);
        return true;
    });
    return {FollowUpAction{FollowUpAction::RemoveItemFromSpace{payload.itemID}}};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::DeleteAttachment& payload) const {
    const auto deleted = applying(activity, database, [&](DatabaseProtocol& transaction) {
        auto stored = Database::AttachmentTable::getForID(payload.id, transaction);
        Database::AttachmentTable::deleteWithID(payload.id, transaction);
        return stored;
    });
    if (!deleted || !*deleted) return {};
    return {FollowUpAction{FollowUpAction::DeleteAttachment{**deleted}}};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::UpdateAccount& payload) const {
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        Database::AccountTable::upsert(Models::Account::fromRemote(payload.account), transaction);
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::UpdateTimeline& payload) const {
    const auto& remote = payload.timeline;
    if (remote.deletedAt) {
        markOnly(activity, database);
        return {};
    }
    const Scope scope(activity, database);
    if (remote.id != activity.timelineID) {
        scope.skip(database, "timeline");
        return {};
    }
    if (scope.timeline() && scope.timeline()->spaceID != remote.space.id) {
        scope.skip(database, "space");
        return {};
    }
    const auto stored = TimelineTable::getForID(remote.id, database);
    if (!stored) throw ActivitiesProcessError("Trying to update non-local timeline");
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        TimelineTable::upsert(Models::Timeline::fromRemote(remote, false, true, stored->isAccountTimeline),
                              transaction);
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::UpdateTimelineLink& payload) const {
    const auto& link = payload.timelineLink;
    if (link.deletedAt) {
        markOnly(activity, database);
        return {};
    }
    const auto stored = Database::TimelineLinkTable::getForID(link.id, database);
    if (!stored) throw ActivitiesProcessError("Trying to update non-local timeline link");
    if (stored->timelineID != activity.timelineID) {
        Scope(activity, database).skip(database, "timeline link");
        return {};
    }
    const auto merged = Merge::timelineLinks(stored, link, stored->symmetricKey, stored->keyPair);
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        Database::TimelineLinkTable::upsert(merged, transaction);
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::CreateTimelineLink& payload) const {
    const Scope scope(activity, database);
    if (!payload.timelineLink.deletedAt) {
        if (!scope.holdsKeyPair(payload.targetID, database)) {
            scope.skip(database, "target key pair");
            return {};
        }
        if (payload.timelineLink.timelineID() != activity.timelineID) {
            scope.skip(database, "timeline");
            return {};
        }
    }
    const auto write = CreateTimelineLinkWorkflow::handleRemoteCreate(payload.timelineLink, payload.encryptedLinkKey,
                                                                      payload.targetID, database);
    applying(activity, database, [&](DatabaseProtocol& transaction) {
        write(transaction);
        return true;
    });
    return {};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::CreateAttachment& payload) const {
    const auto& attachment = payload.attachment;
    applyAttachmentActivity(attachment, attachment.createdByDeviceID, attachment.createdByAccountID);
    return {FollowUpAction{FollowUpAction::BackgroundSmartRename{attachment.id}},
            FollowUpAction{FollowUpAction::ProcessAttachment{attachment}},
            FollowUpAction{FollowUpAction::CreateRemoteProcessing{attachment.id}},
            FollowUpAction{FollowUpAction::IndexAttachmentForSearch{attachment}}};
}

std::vector<FollowUpAction> TimelineApplier::operator()(const TimelineActivity::UpdateAttachment& payload) const {
    const auto& attachment = payload.attachment;
    applyAttachmentActivity(attachment, payload.updatedByDeviceID, payload.updatedByAccountID);
    return {FollowUpAction{FollowUpAction::BackgroundSmartRename{attachment.id}},
            FollowUpAction{FollowUpAction::CreateRemoteProcessing{attachment.id}},
            FollowUpAction{FollowUpAction::IndexAttachmentForSearch{attachment}}};
}

void TimelineApplier::applyAttachmentActivity(const Models::RemoteAttachment& attachment,
                                              const std::optional<Identifier>& updatedByDeviceID,
                                              const std::optional<Identifier>& updatedByAccountID) const {
    if (attachment.deletedAt) return markOnly(activity, database);
    const auto item = Database::ItemTable::getForID(attachment.itemID, database);
    if (!item) {
        ActivitySupport::log().debug("could not save create or update attachment activity",
                                     {logPublic("error", "missing item")});
        return;
    }
    AttachmentActivitySteps::Step step{attachment,
                                       item->key,
                                       updatedByDeviceID,
                                       updatedByAccountID,
                                       processor.dependencies().fileSystem,
                                       user,
                                       processor.dependencies().downloadAttachmentPolicy};
    const auto completed = applying(activity, database, [&](DatabaseProtocol& transaction) {
        return AttachmentActivitySteps::applyAttachment(step, transaction);
    });
    if (completed && *completed) processor.dependencies().onCompleteFile(**completed);
}

}  // namespace quoril::ApplicationStore
