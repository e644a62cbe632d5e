#pragma once

#include "ApplicationStore/Helpers/Formatter.hpp"
#include "ApplicationStore/Processes/DownloadAttachmentPolicy.hpp"
#include "Authentication/Authentication.hpp"
#include "Database/Database.hpp"
#include "FileSystem/FileSystem.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Accounts/Device.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Models/IncomingActivities/AccountActivity.hpp"
#include "Models/IncomingActivities/DeviceActivity.hpp"
#include "Models/IncomingActivities/TimelineActivity.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quoril::ApplicationStore {

// A precondition of an activity that the local records do not meet; its reason is the log's text.
class ActivitiesProcessError : public Error {
public:
    explicit ActivitiesProcessError(std::string reason);
    const std::string& reason() const noexcept { return reason_; }
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string reason_;
};

// Work that applying a timeline activity leaves for after its chunk's transaction.
struct FollowUpAction {
    struct BackgroundSmartRename {
        Identifier attachmentID;
    };
    struct CreateRemoteProcessing {
        Identifier attachmentID;
    };
    struct DeleteAttachment {
        Models::Attachment attachment;
    };
    struct DeleteItem {
        Identifier itemID;
    };
    struct IndexAttachmentForSearch {
        Models::RemoteAttachment attachment;
    };
    struct ProcessAttachment {
        Models::RemoteAttachment attachment;
    };
    struct RemoveItemFromSpace {
        Identifier itemID;
    };

    std::variant<BackgroundSmartRename, CreateRemoteProcessing, DeleteAttachment, DeleteItem, IndexAttachmentForSearch,
                 ProcessAttachment, RemoveItemFromSpace>
        value;
};

// Everything applying an activity needs besides the activity and the transaction, and the serial queue on which
// all application and all follow-up actions run. One per main process, made by the composition root.
class ActivityProcessor {
public:
    struct Dependencies {
        Authentication::Authentication authentication;
        std::shared_ptr<Database::Database> database;
        DownloadAttachmentPolicy downloadAttachmentPolicy;
        FileSystem fileSystem;
        Formatter formatter;
        // Removes the search index entries of the attachments with these identifiers.
        std::function<void(std::vector<Identifier>)> spotlightDelete;
        std::function<void(std::vector<Models::Device>)> onAddDevicesToAccount;
        std::function<void(Identifier)> onCompleteFile;
        std::function<void(Models::Attachment)> onDeleteAttachment;
        std::function<void(Identifier, std::vector<Identifier>)> onDeleteSpace;
        std::function<void(std::vector<Identifier>)> onRemoveDevicesFromAccount;
        std::function<void(Identifier)> onRemoveItemFromSpace;
        std::function<void(Models::CurrentAccount)> onUpdateCurrentAccount;
        std::function<void(Models::CurrentDevice)> onUpdateCurrentDevice;
        std::function<Task<void>()> scheduleDeleteProcessedActivities;
        std::function<bool()> shouldEnqueueBackgroundSmartRename;
        std::shared_ptr<Executor> queue;
    };

    static constexpr const char* queueLabel = "app.velmora.activities-client";

    static std::shared_ptr<ActivityProcessor> make(Dependencies dependencies);
    ActivityProcessor(const ActivityProcessor&) = delete;
    ActivityProcessor& operator=(const ActivityProcessor&) = delete;

    const Dependencies& dependencies() const noexcept { return dependencies_; }
    const std::shared_ptr<Executor>& queue() const noexcept { return dependencies_.queue; }
    const std::shared_ptr<Database::Database>& database() const noexcept { return dependencies_.database; }

    // Runs the chunk's actions in order, each on its own; a failure is logged and the next action runs. The actions
    // share one write transaction, each in a nested one of its own.
    void runFollowUpActions(const std::vector<FollowUpAction>& actions, const Models::CurrentUser& user,
                            Database::Database& database) const;

    // Apply one activity of the user's own log inside the caller's transaction; never throw: a failure is logged
    // and leaves the activity unprocessed.
    void applyAccountActivity(const Models::AccountActivity& activity, const Models::CurrentAccount& account,
                              SQLite::DatabaseProtocol& database) const;
    void applyDeviceActivity(const Models::DeviceActivity& activity, const Models::CurrentDevice& device,
                             SQLite::DatabaseProtocol& database) const;
    // Applies one timeline activity inside the caller's transaction; never throws. Gives its follow-up actions.
    std::vector<FollowUpAction> applyTimelineActivity(const Models::TimelineActivity& activity,
                                                      const Models::CurrentUser& user,
                                                      SQLite::DatabaseProtocol& database) const;

private:
    explicit ActivityProcessor(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

    void runFollowUpAction(const FollowUpAction& action, const Models::CurrentUser& user,
                           SQLite::DatabaseProtocol& database) const;
    void runBackgroundSmartRename(const Identifier& id, SQLite::DatabaseProtocol& database) const;
    void runCreateRemoteProcessing(const Identifier& id, const Models::CurrentUser& user,
                                   SQLite::DatabaseProtocol& database) const;
    void runProcessAttachment(const Models::RemoteAttachment& remote, const Models::CurrentUser& user,
                              SQLite::DatabaseProtocol& database) const;
    template <typename Activity>
    void applyTimelineDeletion(const Activity& activity, const Identifier& timelineID,
                               SQLite::DatabaseProtocol& database) const;
    void applyAccountUpdate(const Models::AccountActivity& activity, const Models::RemoteCurrentAccount& remote,
                            SQLite::DatabaseProtocol& database) const;
    void queueThumbnail(const Models::RemoteAttachment& remote, const Models::CurrentUser& user,
                        SQLite::DatabaseProtocol& database) const;

    Dependencies dependencies_;
};

}  // namespace quoril::ApplicationStore
