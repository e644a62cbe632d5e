#include "ApplicationStore/Commands/OpenItem.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/CommandTask.hpp"
#include "ApplicationStore/Commands/JoinTimelineViaLink.hpp"
#include "ApplicationStore/Helpers/AppURL.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "Database/Database.hpp"
#include "Database/Streams/RecordFuture.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/SpaceTable.hpp"

namespace quoril::ApplicationStore::Command {

namespace {

constexpr double waitTimeout = 5;

const Logger& log() {
    static const Logger logger = Logs::makeLog("open-item");
    return logger;
}

bool isShownByDay(const Models::Space& space) {
    return space.isGroupedByDay || space.isAccountSpace;
}

Task<Models::Space> waitForSpace(Identifier id, std::shared_ptr<Database::Database> database) {
    auto waiting = Database::SpacesFuture::space(std::move(id), 0, std::move(database), waitTimeout);
    auto space = co_await std::move(waiting);
    co_return space;
}

// The item's most recent day in the space, or today when it lies on none.
Models::DayDate dayOfItem(const Models::Space& space, const Identifier& itemID, Database::Database& database) {
    return Database::SpaceTable::getMostRecentNonEmptyDay(space.id, itemID, database).value_or(ApplicationClient::today());
}

void select(const Models::Space& space, const Models::DayDate& day, const Perform& perform) {
    if (isShownByDay(space)) {
        perform(UIAction(iOSAppAction(iOSAppAction::SelectDaySpace{Models::DaySpace(day, space.id, space.isAccountSpace)})));
    } else {
        perform(UIAction(iOSAppAction(iOSAppAction::SelectSpace{space.id})));
    }
}

void show(const Identifier& itemID, const Models::Space& space, const Models::DayDate& day, const Perform& perform) {
    const iOSAppState::SpacePath::Item view{itemID};
    iOSAppState::SpacePath path =
        isShownByDay(space)
            ? iOSAppState::SpacePath(iOSAppState::SpacePath::DaySpaceCase{Models::DaySpace(day, space.id, space.isAccountSpace), view})
            : iOSAppState::SpacePath(iOSAppState::SpacePath::SpaceCase{space.id, view});
    perform(UIAction(iOSAppAction(iOSAppAction::ShowItemFullScreen{itemID, std::move(path)})));
}

struct Clients {
    Authentication::Authentication authentication;
    ReachabilityClient reachability;
    std::shared_ptr<PhoenixClient::PhoenixClient> socket;
    std::shared_ptr<Database::Database> database;
    Perform perform;
};

// A share link: the space when it is on this device, else a silent join. Failures are logged here.
Task<void> followShareLink(Identifier linkID, std::optional<Identifier> itemID, std::optional<std::string> shareCode,
                           Data key, Clients clients) {
    std::exception_ptr failure;
    try {
        const auto spaceIDs = Database::SpaceTable::getIDsForTimelineLinkID(linkID, *clients.database);
        if (spaceIDs.empty()) {
            // Its own task, not awaited: the join runs on while this command ends.
            startCommand({}, CommandTaskKind::pool,
                         joinTimelineViaLink(linkID, std::move(shareCode), std::move(key), clients.authentication,
                                             clients.database, clients.reachability, clients.socket, clients.perform));
            co_return;
        }
        auto waiting = waitForSpace(spaceIDs.front(), clients.database);
        const auto space = co_await std::move(waiting);
        if (!itemID) {
            select(space, ApplicationClient::today(), clients.perform);
            co_return;
        }
        const auto day = dayOfItem(space, *itemID, *clients.database);
        select(space, day, clients.perform);
        show(*itemID, space, day, clients.perform);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) log().error("could not fetch space id for timeline link", {logPublic("error", errorDescription(failure))});
}

// Follows an application link; failures other than those of share links are thrown to the caller.
Task<void> follow(AppURL link, Clients clients) {
    const auto& value = link.value();
    if (const auto* direct = std::get_if<AppURL::DirectLinkToItem>(&value)) {
        const auto spaces = Database::SpaceTable::getAllContainingItemID(direct->itemID, *clients.database);
        if (spaces.empty()) co_return;
        auto waiting = waitForSpace(spaces.front().id, clients.database);
        const auto space = co_await std::move(waiting);
        const auto day = dayOfItem(space, direct->itemID, *clients.database);
        select(space, day, clients.perform);
        show(direct->itemID, space, day, clients.perform);
    } else if (const auto* inSpace = std::get_if<AppURL::DirectLinkToItemInSpace>(&value)) {
        auto waiting = waitForSpace(inSpace->spaceID, clients.database);
        const auto space = co_await std::move(waiting);
        const auto day = dayOfItem(space, inSpace->itemID, *clients.database);
        select(space, day, clients.perform);
        show(inSpace->itemID, space, day, clients.perform);
    } else if (const auto* toSpace = std::get_if<AppURL::DirectLinkToSpace>(&value)) {
        auto waiting = waitForSpace(toSpace->spaceID, clients.database);
        const auto space = co_await std::move(waiting);
        select(space, ApplicationClient::today(), clients.perform);
    } else if (const auto* share = std::get_if<AppURL::TimelineLink>(&value)) {
        auto following = followShareLink(share->linkID, std::nullopt, share->shareCode, share->privateKey, clients);
        co_await std::move(following);
    } else if (const auto* shareToItem = std::get_if<AppURL::TimelineLinkToItem>(&value)) {
        auto following = followShareLink(shareToItem->linkID, shareToItem->itemID, shareToItem->shareCode,
                                         shareToItem->privateKey, clients);
        co_await std::move(following);
    }
    // Sign-in callbacks and the create-note link are not followed from an item.
}

}  // namespace

Task<void> openItem(Identifier id, std::optional<Identifier> in, std::optional<Models::DayDate> day,
                    Authentication::Authentication authentication, LocalEnvironment::SettingsStore settings,
                    ReachabilityClient reachability, std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                    std::shared_ptr<Database::Database> database, Perform perform) {
    if (!authentication.currentUser()) co_return;
    Clients clients{authentication, std::move(reachability), std::move(socket), database, perform};
    std::exception_ptr failure;
    try {
        auto waitingForItem = Database::ItemsFuture::item(id, database, waitTimeout);
        const auto item = co_await std::move(waitingForItem);
        (void)item;
        const auto original = Database::AttachmentTable::getOriginalForItemID(id, *database);
        std::optional<Models::AttachmentEncryptedMetadataType> type;
        if (original) type = original->encryptedMetadata.type();
        const auto* link = type ? type->as<Models::AttachmentEncryptedMetadataType::Link>() : nullptr;
        const auto appURL = link ? AppURL::from(link->url, settings) : std::nullopt;
        if (appURL) {
            auto following = follow(*appURL, clients);
            co_await std::move(following);
            co_return;
        }
        std::optional<Identifier> spaceID = in;
        if (!spaceID) {
            const auto first = Database::SpaceTable::getFirstContainingItemID(id, *database);
            if (!first) co_return;
            spaceID = first->id;
        }
        auto waitingForSpace = waitForSpace(*spaceID, database);
        const auto space = co_await std::move(waitingForSpace);
        // The day matters only for a space shown by day; the argument's day wins there.
        const auto shownDay = !isShownByDay(space) ? ApplicationClient::today()
                              : day               ? *day
                                                  : dayOfItem(space, id, *database);
        show(id, space, shownDay, perform);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log().error("could not handle item selection",
                    {logPublic("id", id.description()), logPublic("error", errorDescription(failure))});
    }
}

}  // namespace quoril::ApplicationStore::Command
