#pragma once

#include "Platform/Async/Executor.hpp"
#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace quoril::SQLite {

// Tells the other processes (and other databases of this one) that have the database open that a commit
// happened, through the tracker file beside it (the database path followed by "-change-tracker"): after
// each local commit it replaces the file by renaming a temporary file that names this notifier onto it.
// One process-wide inotify watcher on the directory hears every rename; the rename's cookie pairs it with
// the temporary file's name, so each notifier ignores exactly its own writes. Remote changes call the
// action at most once per second, the latest winning, so a commit made while a signal still waits to be
// written shares that write. Files are written while holding flock on the directory. A database at
// ":memory:" has no tracker file and does nothing.
class CrossProcessChangeNotifier final : public std::enable_shared_from_this<CrossProcessChangeNotifier> {
public:
    using Event = std::monostate;

    static std::shared_ptr<CrossProcessChangeNotifier> make(const std::string& databasePath,
                                                            AnyPublisher<Event, Never> localChanges,
                                                            std::function<void()> remoteChangeAction,
                                                            std::shared_ptr<Scheduler> throttleScheduler);
    ~CrossProcessChangeNotifier();
    CrossProcessChangeNotifier(const CrossProcessChangeNotifier&) = delete;
    CrossProcessChangeNotifier& operator=(const CrossProcessChangeNotifier&) = delete;

    // A new upper-case UUID for each notifier.
    const std::string& id() const { return id_; }
    const std::optional<std::filesystem::path>& changeTrackerURL() const { return changeTrackerURL_; }
    // "app.velmora.sqlite.cross-process-change-notifier": signals and remote changes run on it.
    const std::shared_ptr<Executor>& queue() const { return queue_; }
    bool isStarted() const;

    // Both idempotent. Starting writes the tracker file and starts listening; stopping stops listening.
    void start();
    void stop();

    // The tracker file changed under another writer's hand (called by the watcher).
    void presentedItemDidChange();

private:
    CrossProcessChangeNotifier(const std::string& databasePath, std::shared_ptr<Scheduler> throttleScheduler);
    void signal();
    // Replaces the tracker file with one holding the id; errors are ignored.
    void writeTrackerFile() const;

    const std::string id_;
    const std::optional<std::filesystem::path> changeTrackerURL_;
    const std::shared_ptr<Executor> queue_;
    const std::shared_ptr<Scheduler> queueScheduler_;
    const std::shared_ptr<Scheduler> throttleScheduler_;
    const std::shared_ptr<PassthroughSubject<Event, Never>> remoteChange_;
    mutable std::mutex mutex_;
    bool isStarted_ = false;
    AnyCancellable localChangeSubscription_;
    AnyCancellable remoteChangeSubscription_;
};

// flock on a directory for the time of a scope: how our processes coordinate writes to shared files.
class DirectoryLock {
public:
    // Waits for the lock; without it (the directory cannot be opened) the scope runs uncoordinated.
    explicit DirectoryLock(const std::filesystem::path& directory);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Whether the lock was taken; callers that must not run uncoordinated refuse to go on without it.
    bool isHeld() const noexcept { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

}  // namespace quoril::SQLite
