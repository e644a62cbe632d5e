#include "ApplicationStore/Commands/JoinTimelineViaLink.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Helpers/AppURL.hpp"
#include "ApplicationStore/Helpers/ItemToShare.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Workflows/JoinTimelineViaLinkWorkflow.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Database/Streams/RecordFuture.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"

namespace quoril::ApplicationStore::Command {

namespace {

constexpr double connectionTimeout = 10;
constexpr auto databaseTimeout = std::chrono::seconds(5);
constexpr double lookupTimeout = 5;

const Logger& log() {
    static const Logger logger = Logs::makeLog("join-timeline-via-link");
    return logger;
}

// The join reply is not a JSON object.
class InvalidJoinResponse : public Error {
public:
    InvalidJoinResponse() : Error("JoinTimelineViaLink.Err", 0, "invalidJoinResponse") {}
};

bool isWorkflowCase(const std::exception_ptr& error, JoinTimelineViaLinkWorkflowError::Case errorCase) {
    try {
        std::rethrow_exception(error);
    } catch (const JoinTimelineViaLinkWorkflowError& workflowError) {
        return workflowError.errorCase() == errorCase;
    } catch (...) {
        return false;
    }
}

std::string optionalDescription(const std::optional<std::string>& text) {
    return text ? "Optional(" + *text + ")" : "nil";
}

// Opens the joined space: its most recent day for a space grouped by day (today when it has none), or the
// space; with an item, that item full screen there. Failures are logged only.
Task<void> navigateToTimelineLink(Identifier id, std::optional<Identifier> itemID,
                                  std::shared_ptr<Database::Database> database, Perform perform) {
    std::optional<std::string> spaceText;
    std::optional<std::string> dayText;
    std::exception_ptr failure;
    try {
        auto finding = Database::SpacesFuture::idForTimelineLinkID(id, database, lookupTimeout);
        const Identifier spaceID = co_await std::move(finding);
        spaceText = spaceID.description();
        auto waiting = Database::SpacesFuture::space(spaceID, 0, database);
        const Models::Space space = co_await std::move(waiting);
        std::optional<Models::DaySpace> daySpace;
        if (space.isGroupedByDay) {
            auto day = Database::SpaceTable::getMostRecentNonEmptyDay(space.id, itemID, *database)
                           .value_or(ApplicationClient::today());
            dayText = day.stringValue();
            daySpace = Models::DaySpace(day, space.id, space.isAccountSpace);
        }
        if (!itemID) {
            if (daySpace) Command::perform(perform, iOSAppAction(iOSAppAction::SelectDaySpace{*daySpace}));
            else Command::perform(perform, iOSAppAction(iOSAppAction::SelectSpace{space.id}));
            co_return;
        }
        const iOSAppState::SpacePath::Item view{*itemID};
        iOSAppState::SpacePath path = daySpace ? iOSAppState::SpacePath(iOSAppState::SpacePath::DaySpaceCase{*daySpace, view})
                                               : iOSAppState::SpacePath(iOSAppState::SpacePath::SpaceCase{space.id, view});
        auto waitingForItem = Database::ItemsFuture::item(*itemID, database, lookupTimeout);
        const auto item = co_await std::move(waitingForItem);
        (void)item;
        Command::perform(perform, iOSAppAction(iOSAppAction::ShowItemFullScreen{*itemID, std::move(path)}));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log().error("could not navigate to timeline link",
                    {logPublic("id", id.description()), logPublic("spaceID", optionalDescription(spaceText)),
                     logPublic("day", optionalDescription(dayText)),
                     logPublic("itemID", optionalDescription(itemID ? std::optional(itemID->description()) : std::nullopt)),
                     logPublic("error", errorDescription(failure))});
    }
}

// The steps from the link's channel to the joined timeline; throws what the error mapping handles.
Task<void> joinThroughChannel(const Identifier& id, const std::string& topic, const JSON& joinPayload,
                              const Data& key, const Models::CurrentUser& user,
                              std::shared_ptr<Database::Database> database,
                              std::shared_ptr<PhoenixClient::PhoenixClient> socket) {
    auto obtaining = socket->channel(topic, joinPayload);
    auto channel = co_await std::move(obtaining);
    auto joining = channel.join();
    const JSON reply = co_await std::move(joining);
    if (!reply.isObject()) throw InvalidJoinResponse();
    const auto link = Models::RemoteTimelineLink::fromWire(reply);

    auto running = JoinTimelineViaLinkWorkflow::run(link, key, user, database);
    const JoinAnswer answer = co_await std::move(running);

    const std::string event = user.account() ? "add_this_account" : "add_this_device";
    JSON::Array keys;
    for (const auto& sealed : answer.second) keys.push_back(sealed.json());
    JSON payload = JSON::dictionary({{"signature", JSON(base64URLEncodedString(answer.first))},
                                     {"encrypted_private_keys", JSON::array(std::move(keys))}});
    // The channel again, joined again: after a reconnect it has rejoined with the same payload.
    auto obtainingAgain = socket->channel(topic, joinPayload);
    auto again = co_await std::move(obtainingAgain);
    auto rejoining = again.join();
    const JSON rejoined = co_await std::move(rejoining);
    (void)rejoined;
    std::exception_ptr refusal;
    try {
        auto requesting = again.request(event, std::move(payload));
        const JSON added = co_await std::move(requesting);
        (void)added;
    } catch (...) {
        refusal = std::current_exception();
    }
    if (refusal) {
        if (!PhoenixClient::isDuplicateError(refusal)) std::rethrow_exception(refusal);
        log().error("duplicate", {logPublic("event", event), logPublic("id", id.description())});
    }

    const Identifier timelineID = link.timelineID();
    database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        Database::TimelineTable::update(true, std::nullopt, timelineID, transaction);
        Database::TimelineLinkTable::update(true, false, id, transaction);
        Database::Sync::setOffsetForTimelineWithID(0, timelineID, transaction);
    });
    log().debug("join", {logPublic("id", id.description())});
}

// Leaves the link's channel and drops it from the socket, so that a refused or failed channel does not
// rejoin on its own and a later attempt starts a channel with its own payload. Failures are ignored.
Task<void> dropChannel(std::shared_ptr<PhoenixClient::PhoenixClient> socket, std::string topic) {
    try {
        auto obtaining = socket->channel(topic, JSON::dictionary());
        auto channel = co_await std::move(obtaining);
        auto leaving = channel.leave();
        co_await std::move(leaving);
    } catch (...) {
    }
    try {
        auto removing = socket->remove(topic);
        co_await std::move(removing);
    } catch (...) {
    }
}

Task<void> joinTimelineViaLink(Identifier id, std::optional<Identifier> itemID, std::optional<std::string> shareCode,
                               Data key, bool isInteractive, Authentication::Authentication authentication,
                               std::shared_ptr<Database::Database> database, ReachabilityClient reachability,
                               std::shared_ptr<PhoenixClient::PhoenixClient> socket, Perform perform) {
    const auto user = authentication.currentUser();
    if (!user) {
        log().error("signed out");
        co_return;
    }
    const std::string topic = "timeline_links:" + id.base64URLEncodedString();
    const JSON joinPayload =
        shareCode ? JSON::dictionary({{"share_code", JSON(*shareCode)}}) : JSON::dictionary();

    std::exception_ptr failure;
    bool openedChannel = false;
    try {
        auto connecting = socket->isConnected(connectionTimeout);
        co_await std::move(connecting);
        auto opening = Database::ApplicationDatabase::isOpen(database, databaseTimeout);
        co_await std::move(opening);
        openedChannel = true;
        auto joining = joinThroughChannel(id, topic, joinPayload, key, *user, database, socket);
        co_await std::move(joining);
    } catch (...) {
        failure = std::current_exception();
    }

    bool navigates = isInteractive && !failure;
    if (failure) {
        std::optional<Error> shown;
        if (PhoenixClient::isGoneError(failure) || PhoenixClient::isForbiddenError(failure) ||
            PhoenixClient::isNotFoundError(failure)) {
            log().error("deleted", {logPublic("id", id.description())});
            try {
                Database::TimelineLinkTable::deleteWithID(id, *database);
            } catch (...) {
            }
            shown = AppError::spaceIsDeletedError();
        } else if (isWorkflowCase(failure, JoinTimelineViaLinkWorkflowError::Case::alreadyJoined)) {
            log().debug("already joined", {logPublic("id", id.description())});
            try {
                database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                    Database::TimelineLinkTable::update(true, false, id, transaction);
                });
            } catch (...) {
            }
            navigates = isInteractive;
        } else if (isWorkflowCase(failure, JoinTimelineViaLinkWorkflowError::Case::invalidTimelineLinkType)) {
            log().error("unsupported link", {logPublic("id", id.description())});
            shown = AppError::unsupportedLink();
        } else if (isWorkflowCase(failure, JoinTimelineViaLinkWorkflowError::Case::missingSpaceKeyPair)) {
            log().error("key pair is missing", {logPublic("id", id.description())});
            shown = AppError::missingSpaceKeyPair();
        } else {
            log().error("could not join timeline",
                        {logPublic("id", id.description()), logPublic("error", errorDescription(failure))});
            shown = reachability.isConnected() ? AppError::unknownErrorJoiningTimeline()
                                               : AppError::unreachableErrorJoiningTimeline();
        }
        if (shown && isInteractive) showError(perform, std::make_exception_ptr(*shown));
    }
    // Before navigating, whose wait for the space has no end.
    if (openedChannel) {
        auto dropping = dropChannel(socket, topic);
        co_await std::move(dropping);
    }
    if (navigates) {
        auto navigating = navigateToTimelineLink(id, itemID, database, perform);
        co_await std::move(navigating);
    }
}

}  // namespace

Task<void> joinTimelineViaLink(URL url, Authentication::Authentication authentication,
                               std::shared_ptr<Database::Database> database, LocalEnvironment::SettingsStore settings,
                               ReachabilityClient reachability, std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                               Perform perform) {
    const auto appURL = AppURL::from(url, settings);
    const auto* link = appURL ? std::get_if<AppURL::TimelineLink>(&appURL->value()) : nullptr;
    const auto* linkToItem = appURL ? std::get_if<AppURL::TimelineLinkToItem>(&appURL->value()) : nullptr;
    if (!link && !linkToItem) {
        log().error("invalid", {logPublic("url", redactedURLText(url))});
        co_return;
    }
    auto joining = link ? joinTimelineViaLink(link->linkID, std::nullopt, link->shareCode, link->privateKey, true,
                                              std::move(authentication), std::move(database), std::move(reachability),
                                              std::move(socket), std::move(perform))
                        : joinTimelineViaLink(linkToItem->linkID, linkToItem->itemID, linkToItem->shareCode,
                                              linkToItem->privateKey, true, std::move(authentication),
                                              std::move(database), std::move(reachability), std::move(socket),
                                              std::move(perform));
    co_await std::move(joining);
}

Task<void> joinTimelineViaLink(Identifier id, std::optional<std::string> shareCode, Data key,
                               Authentication::Authentication authentication,
                               std::shared_ptr<Database::Database> database, ReachabilityClient reachability,
                               std::shared_ptr<PhoenixClient::PhoenixClient> socket, Perform perform) {
    auto joining = joinTimelineViaLink(std::move(id), std::nullopt, std::move(shareCode), std::move(key), false,
                                       std::move(authentication), std::move(database), std::move(reachability),
                                       std::move(socket), std::move(perform));
    co_await std::move(joining);
}

}  // namespace quoril::ApplicationStore::Command
