#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "ApplicationStore/Helpers/Features.hpp"
#include "ApplicationStore/Processes/ProcessStartDelay.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "FileSystem/FileSystem.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Previews/PreviewClient.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// A preview that could not be saved, described for the user; the reasons are the inner error's.
class UpdateAttachmentError : public std::exception, public LocalizedError {
public:
    explicit UpdateAttachmentError(std::exception_ptr innerError) : innerError_(std::move(innerError)) {}

    const std::exception_ptr& innerError() const noexcept { return innerError_; }
    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::optional<std::string> recoverySuggestion() const override;
    const char* what() const noexcept override { return "UpdateAttachmentError"; }

private:
    std::exception_ptr innerError_;
};

// Works off the thumbnail queue while a registered user is signed in and the application is active: each
// queued attachment goes to the preview client, what it changed is stored, the preview files are imported as
// children and the queue entry goes, whatever the outcome. Integration links and other links each get two
// workers, everything else one, newest links first.
class PreviewProcess : public std::enable_shared_from_this<PreviewProcess> {
public:
    struct Dependencies {
        std::shared_ptr<Database::Database> database;
        Features features;
        FileSystem fileSystem;
        Previews::PreviewClient previewClient;
        Command::Perform perform;
        // Imports the preview files as children into the space and returns once the import has ended.
        std::function<Task<void>(std::vector<LocalAsset> assets, Identifier spaceID)> importLocalAssets;
        ApplicationClient::ApplicationClient application;
        Authentication::Authentication authentication;
        RunningState runningState;
        std::function<Task<void>()> delay;  // the start delay; randomStartDelay in production
    };

    static std::shared_ptr<PreviewProcess> make(Dependencies dependencies);
    PreviewProcess(const PreviewProcess&) = delete;
    PreviewProcess& operator=(const PreviewProcess&) = delete;
    ~PreviewProcess();

    // The start: the distribution task and the three consumers, replacing any stored before.
    Task<void> update(Models::CurrentUser currentUser) const;
    // The preview of one attachment and its queue entry's removal; never throws.
    Task<void> preview(Models::Attachment attachment, Models::CurrentUser currentUser) const;

    // The order of the link consumers: newest update first, then newest creation, then the greater
    // identifier text.
    static bool isNewer(const Models::Attachment& left, const Models::Attachment& right);

    const std::shared_ptr<ProcessState>& state() const { return state_; }
    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

private:
    explicit PreviewProcess(Dependencies dependencies);
    void handle(const Identifier& id, std::exception_ptr error) const;

    const Dependencies dependencies_;
    const std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
