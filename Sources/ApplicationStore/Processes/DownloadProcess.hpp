#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Actions/ProcessActions.hpp"
#include "ApplicationStore/Processes/ProcessStartDelay.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "ApplicationStore/RunningState/RunningState.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "FileSystem/FileSystem.hpp"
#include "FocusClient/FocusClient.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Platform/Async/Clock.hpp"

#include <functional>
#include <memory>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Brings attachment content onto this device: turns queued files into downloads, asks the HTTP side effect
// to fetch each one, decrypts every fetched download into its attachment's file, and queues the thumbnails
// of the items on screen. Runs after the start delay, once the initial sync has completed.
class DownloadProcess : public std::enable_shared_from_this<DownloadProcess> {
public:
    struct Dependencies {
        std::shared_ptr<Database::Database> database;
        FileSystem fileSystem;
        FocusClient focus;
        RunningState runningState;
        std::function<void(UIAction)> perform;
        ApplicationClient::ApplicationClient application;
        Authentication::Authentication authentication;
        std::function<Task<void>()> delay;  // the start delay; randomStartDelay in production
        std::shared_ptr<Clock> clock = Clock::continuous();  // the visible items' quiet time and retry pauses
    };

    // Most files queued at once; the user's own requests are always taken.
    static constexpr std::int64_t schedulingLimit = 20;
    // Visible thumbnails are queued only while the queue is this short.
    static constexpr std::int64_t visibleThumbnailQueueLimit = 4;
    static constexpr std::chrono::milliseconds visibleItemsQuietTime{500};

    static std::shared_ptr<DownloadProcess> make(Dependencies dependencies);
    DownloadProcess(const DownloadProcess&) = delete;
    DownloadProcess& operator=(const DownloadProcess&) = delete;

    // Decrypts one fetched download into its attachment's file, or drops a download that has nothing to
    // decode. A failed decode lowers the queue entry's priority and clears the fetched path, so the next
    // run fetches it again; below the lowest priority the file is given up. Throws only when a download
    // without anything to decode cannot be deleted.
    Task<void> decode(Models::Download download) const;
    // Writes download rows for the attachments (those without a file lose their queue entry).
    void schedule(const std::vector<Models::Attachment>& attachments) const;
    // Queues the not yet downloaded thumbnails of the visible items, when the queue is short enough.
    void queueVisibleThumbnails(const FocusClient::IDs& itemIDs, std::int64_t queueCount) const;

    const std::shared_ptr<ProcessState>& state() const { return state_; }
    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

private:
    explicit DownloadProcess(Dependencies dependencies);
    void start();
    void decodingFailed(const Models::Download& download, const FileURL& source, std::exception_ptr error) const;

    static Task<void> scheduleDownloads(std::weak_ptr<const DownloadProcess> weak);
    static Task<void> startDownloads(std::weak_ptr<const DownloadProcess> weak);
    static Task<void> decodeDownloads(std::weak_ptr<const DownloadProcess> weak);
    static Task<void> queueVisibleThumbnails(std::weak_ptr<const DownloadProcess> weak);

    const Dependencies dependencies_;
    const std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
