#pragma once

#include "ApplicationStore/Sync/ActivityProcessor.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Async/Sync.hpp"
#include "Synchronized/Locked.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace quoril::ApplicationStore::Testing {

// What the processor's callbacks were called with.
struct ProcessorCalls {
    std::vector<Identifier> removedItems;
    std::vector<Identifier> completedFiles;
    std::vector<Models::Attachment> deletedAttachments;
    std::vector<std::pair<Identifier, std::vector<Identifier>>> deletedSpaces;
    std::vector<std::vector<Models::Device>> addedDevices;
    std::vector<std::vector<Identifier>> removedDevices;
    std::vector<Models::CurrentAccount> updatedAccounts;
    std::vector<Models::CurrentDevice> updatedDevices;
    std::vector<std::vector<Identifier>> spotlightDeletions;
    int deletionsScheduled = 0;
};

// An installation's database with a processor whose callbacks record what they are given, and builders of the
// activities the server sends.
class ActivityFixture : public WorkflowFixture {
public:
    ActivityFixture() {
        policy.isInitialSyncComplete = [this] { return initialSyncComplete; };
        policy.alwaysDownloadThumbnailInterval = std::chrono::seconds(604800);
        policy.now = [this] { return now; };
    }

    std::shared_ptr<ActivityProcessor> makeProcessor(
        Authentication::Authentication authentication = Authentication::Authentication::temporary()) {
        ActivityProcessor::Dependencies dependencies{
            .authentication = std::move(authentication),
            .database = database,
            .downloadAttachmentPolicy = policy,
            .fileSystem = FileSystem(directory.path()),
            .formatter = Formatter::uncached([this] { return now; }),
            .spotlightDelete =
                [this](std::vector<Identifier> ids) { record([&](auto& c) { c.spotlightDeletions.push_back(ids); }); },
            .onAddDevicesToAccount =
                [this](std::vector<Models::Device> devices) {
                    record([&](auto& c) { c.addedDevices.push_back(devices); });
                    if (onAddDevices) onAddDevices();
                },
            .onCompleteFile = [this](Identifier id) { record([&](auto& c) { c.completedFiles.push_back(id); }); },
            .onDeleteAttachment =
                [this](Models::Attachment attachment) {
                    record([&](auto& c) { c.deletedAttachments.push_back(attachment); });
                },
            .onDeleteSpace =
                [this](Identifier id, std::vector<Identifier> items) {
                    record([&](auto& c) { c.deletedSpaces.emplace_back(id, items); });
                },
            .onRemoveDevicesFromAccount =
                [this](std::vector<Identifier> ids) { record([&](auto& c) { c.removedDevices.push_back(ids); }); },
            .onRemoveItemFromSpace =
                [this](Identifier id) {
                    record([&](auto& c) { c.removedItems.push_back(id); });
                    if (onRemoveItem) onRemoveItem(id);
                },
            .onUpdateCurrentAccount =
                [this](Models::CurrentAccount account) {
                    record([&](auto& c) { c.updatedAccounts.push_back(account); });
                },
            .onUpdateCurrentDevice =
                [this](Models::CurrentDevice device) { record([&](auto& c) { c.updatedDevices.push_back(device); }); },
            .scheduleDeleteProcessedActivities = [this]() -> Task<void> {
                record([](auto& c) { ++c.deletionsScheduled; });
                co_return;
            },
            .shouldEnqueueBackgroundSmartRename = [] { return true; },
            .queue = nullptr};
        return ActivityProcessor::make(std::move(dependencies));
    }

    ProcessorCalls recorded() const {
        return calls.access([](const ProcessorCalls& value) { return value; });
    }

    // Waits until the processor's queue has run everything posted to it before.
    static void settle(const ActivityProcessor& processor) {
        sync(processor.queue(), [] {});
    }

    Models::TimelineActivity timelineActivity(const Identifier& timelineID, std::int64_t offset,
                                              Models::TimelineActivity::Type type) const {
        return Models::TimelineActivity{
            Identifier::random(16), std::move(type), offset, timelineID, now, std::nullopt, false};
    }

    Models::AccountActivity accountActivity(const Identifier& accountID, std::int64_t offset,
                                            Models::AccountActivity::Type type) const {
        return Models::AccountActivity{
            Identifier::random(16), std::move(type), offset, accountID, now, std::nullopt, false};
    }

    Models::DeviceActivity deviceActivity(const Identifier& deviceID, std::int64_t offset,
                                          Models::DeviceActivity::Type type) const {
        return Models::DeviceActivity{
            Identifier::random(16), std::move(type), offset, deviceID, now, std::nullopt, false};
    }

    template <typename Activity>
    Activity stored(Activity activity) {
        Database::ActivityTable::insert(Models::Activity(activity), *database);
        return activity;
    }

    bool isProcessed(const Identifier& activityID) {
        return Database::ActivityTable::getIsProcessedForID(activityID, *database);
    }

    Identifier timelineOf(const Models::Space& space) {
        return Database::TimelineTable::getIDForSpaceID(space.id, *database).value();
    }

    Date now = Date(std::chrono::microseconds(1'750'000'000'000'000));
    bool initialSyncComplete = true;
    DownloadAttachmentPolicy policy;
    std::function<void()> onAddDevices;
    std::function<void(const Identifier&)> onRemoveItem;
    Locked<ProcessorCalls> calls{ProcessorCalls{}};

private:
    template <typename Change>
    void record(Change change) {
        calls.access([&](ProcessorCalls& value) { change(value); });
    }
};

}  // namespace quoril::ApplicationStore::Testing
