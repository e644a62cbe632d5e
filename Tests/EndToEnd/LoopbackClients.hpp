#pragma once

// The parts of a running installation that loopback tests assemble around their own database and socket: the
// processor that applies what is pulled, the sender of the outgoing queue, and the pulls of the sync process.
#include "ApplicationStore/Sync/ActivityProcessor.hpp"
#include "ApplicationStore/Sync/LiveActivitiesClient.hpp"
#include "ApplicationStore/Sync/OutgoingActivitySender.hpp"
#include "ApplicationStore/Sync/SyncClient.hpp"
#include "ApplicationStore/Sync/TimelineSync.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Encryption/Symmetric.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quoril::ApplicationStore::Testing {

// A processor whose account updates become the signed-in account, as the composition root wires it; the
// other callbacks do nothing.
inline std::shared_ptr<ActivityProcessor> loopbackProcessor(Authentication::Authentication authentication,
                                                            std::shared_ptr<Database::Database> database,
                                                            const std::filesystem::path& folder,
                                                            std::function<Date()> now) {
    DownloadAttachmentPolicy policy;
    policy.isInitialSyncComplete = [] { return true; };
    policy.now = now;
    return ActivityProcessor::make(ActivityProcessor::Dependencies{
        .authentication = authentication,
        .database = std::move(database),
        .downloadAttachmentPolicy = policy,
        .fileSystem = FileSystem(folder),
        .formatter = Formatter::uncached(now),
        .spotlightDelete = [](std::vector<Identifier>) {},
        .onAddDevicesToAccount = [](std::vector<Models::Device>) {},
        .onCompleteFile = [](Identifier) {},
        .onDeleteAttachment = [](Models::Attachment) {},
        .onDeleteSpace = [](Identifier, std::vector<Identifier>) {},
        .onRemoveDevicesFromAccount = [](std::vector<Identifier>) {},
        .onRemoveItemFromSpace = [](Identifier) {},
        .onUpdateCurrentAccount =
            [authentication](Models::CurrentAccount account) { authentication.setCurrentAccount(std::move(account)); },
        .onUpdateCurrentDevice = [](Models::CurrentDevice) {},
        .scheduleDeleteProcessedActivities = []() -> Task<void> { co_return; },
        .shouldEnqueueBackgroundSmartRename = [] { return false; },
        .queue = nullptr});
}

// The application's sender; an error it would show the user fails the test.
inline SyncClientLive::OutgoingSender loopbackSender(std::shared_ptr<PhoenixClient::PhoenixClient> client,
                                                    Authentication::Authentication authentication,
                                                    std::shared_ptr<Database::Database> database) {
    return SyncClientLive::OutgoingSender{std::move(client),
                                          std::move(authentication),
                                          std::move(database),
                                          0.5,
                                          [](const std::string&, bool) {},
                                          [](const Error& error) { ADD_FAILURE() << error.what(); },
                                          [](const Identifier&) {},
                                          Clock::continuous()};
}

// The sender on the queue, row after row from its front, until it is empty; the events sent.
inline std::vector<std::string> drainQueue(const SyncClientLive::OutgoingSender& sender) {
    std::vector<std::string> sent;
    for (int row = 0; row < 20; ++row) {
        auto queued = Database::OutgoingActivityTable::getAll(*sender.database);
        if (queued.empty()) break;
        sent.emplace_back(queued.front().event());
        EXPECT_TRUE(MainLoop::runUntilComplete(SyncClientLive::sendOutgoingActivity(sender, queued.front())))
            << sent.back();
    }
    return sent;
}

// A new, empty item record of the user's with its own key, created here at `created` and not yet sent.
inline Models::Item newItemRecord(const Models::CurrentUser& user, Date created) {
    const auto& account = user.account();
    return Models::Item{.id = Identifier::random(16),
                        .createdByDeviceID = user.device().id,
                        .createdByAccountID = account ? std::optional(account->id) : std::nullopt,
                        .generation = 0,
                        .key = Encryption::Symmetric::makeKey(),
                        .encryptedMetadata = Models::ItemEncryptedMetadata::empty(),
                        .localCreatedAt = created,
                        .createdAt = std::nullopt,
                        .updatedAt = std::nullopt,
                        .compareBase = std::nullopt,
                        .uiVersion = 1};
}

// A new item of the user's, stored and its creation queued for the server, as an import does.
inline Models::Item storeNewItem(Database::Database& database, const Models::CurrentUser& user, Date created) {
    Models::Item item = newItemRecord(user, created);
    Database::ItemTable::insert(item, database);
    Database::OutgoingActivityTable::insert(
        Models::OutgoingActivity(Models::OutgoingDeviceActivity(
            user.device().id, Models::OutgoingDeviceActivity::Type{
                                  Models::OutgoingDeviceActivity::CreateItem{item.id, std::nullopt, created}})),
        database);
    return item;
}

// A new item of the user's, stored with its own key; with a space, its creation and its place in the space on
// the day are queued for the server, as an import queues them.
inline Identifier storeItem(Database::Database& database, const Models::CurrentUser& user,
                            const std::optional<Identifier>& spaceID = std::nullopt,
                            const Models::DayDate& day = Models::DayDate::fromString("2026-12-18")) {
    const Date created(std::chrono::microseconds(1'700'000'000'000'000));
    if (!spaceID) {
        const Models::Item item = newItemRecord(user, created);
        Database::ItemTable::insert(item, database);
        return item.id;
    }
    const Models::Item item = storeNewItem(database, user, created);
    AddItemsToSpaceWorkflow::run({item.id}, *spaceID, day, database);
    return item.id;
}

// Pulls the user's log, and the timeline's when one is given, and applies what came, as the sync process does.
inline void catchUp(const std::shared_ptr<ActivityProcessor>& processor,
                    const std::shared_ptr<PhoenixClient::PhoenixClient>& client, const Models::CurrentUser& user,
                    std::optional<Identifier> timelineID = std::nullopt) {
    const auto& database = processor->database();
    MainLoop::runUntilComplete(SyncClientLive::syncUserActivities(client, database, user));
    MainLoop::runUntilComplete(LiveActivitiesClient::processUserActivities(processor, user));
    if (!timelineID) return;
    MainLoop::runUntilComplete(SyncClientLive::syncTimeline(*timelineID, client, database, [](const Identifier&) {}));
    const auto bound = Database::ActivityTable::getMaxRowID(*database).value_or(0);
    MainLoop::runUntilComplete(LiveActivitiesClient::processTimelineActivities(processor, user, bound));
}

}  // namespace quoril::ApplicationStore::Testing
