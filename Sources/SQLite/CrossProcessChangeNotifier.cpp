#include "SQLite/CrossProcessChangeNotifier.hpp"

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/ReceiveOn.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Platform/Reactive/Throttle.hpp"
#include "SQLite/Connection.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quoril::SQLite {

namespace {

constexpr std::string_view temporarySuffix = ".tmp";

std::optional<std::filesystem::path> trackerPath(const std::string& databasePath) {
    // No other process can open a database in memory, whatever letter case names it.
    if (isInMemoryPath(databasePath)) return std::nullopt;
    return std::filesystem::path(databasePath + "-change-tracker");
}

// The temporary file a notifier renames onto the tracker: "<tracker name>.<notifier id>.tmp".
std::filesystem::path temporaryPath(const std::filesystem::path& tracker, const std::string& id) {
    return tracker.parent_path() / (tracker.filename().string() + "." + id + std::string(temporarySuffix));
}

std::optional<std::string> writerOf(std::string_view name, std::string_view trackerName) {
    if (name.size() <= trackerName.size() + 1 + temporarySuffix.size()) return std::nullopt;
    if (!name.starts_with(trackerName) || name[trackerName.size()] != '.' || !name.ends_with(temporarySuffix)) {
        return std::nullopt;
    }
    name.remove_prefix(trackerName.size() + 1);
    name.remove_suffix(temporarySuffix.size());
    return std::string(name);
}

// The one inotify watcher of the process: one watch per directory that holds a tracker file, shared by
// every notifier of that directory; a thread of its own reads the events for as long as the process runs.
class TrackerWatcher {
public:
    static TrackerWatcher& shared() {
        // Never destroyed: its thread may still be reading while the process exits.
        static auto* watcher = new TrackerWatcher();
        return *watcher;
    }

    void add(const std::shared_ptr<CrossProcessChangeNotifier>& notifier) {
        const auto& tracker = *notifier->changeTrackerURL();
        const auto directory = tracker.parent_path().empty() ? std::filesystem::path(".") : tracker.parent_path();
        std::lock_guard lock(mutex_);
        if (descriptor_ < 0) return;
        const int watch =
            inotify_add_watch(descriptor_, directory.c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE);
        if (watch < 0) return;
        entries_.push_back(Entry{watch, tracker.filename().string(), notifier->id(), notifier.get(), notifier});
    }

    void remove(const CrossProcessChangeNotifier* notifier) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& entry) { return entry.notifier == notifier; });
        // Watches stay: inotify gives one watch per directory, and another notifier may share it.
    }

private:
    struct Entry {
        int watch;
        std::string trackerName;
        std::string id;
        const CrossProcessChangeNotifier* notifier;
        std::weak_ptr<CrossProcessChangeNotifier> handle;
    };

    TrackerWatcher() : descriptor_(inotify_init1(IN_CLOEXEC)) {
        if (descriptor_ >= 0) std::thread([this] { readEvents(); }).detach();
    }

    void readEvents() {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR) continue;
            if (length <= 0) return;
            std::vector<std::shared_ptr<CrossProcessChangeNotifier>> changed;
            {
                std::lock_guard lock(mutex_);
                for (ssize_t offset = 0; offset < length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    handle(*event, changed);
                }
            }
            for (const auto& notifier : changed) notifier->presentedItemDidChange();
        }
    }

    void handle(const inotify_event& event, std::vector<std::shared_ptr<CrossProcessChangeNotifier>>& changed) {
        if (event.mask & IN_Q_OVERFLOW) {
            for (const auto& entry : entries_) collect(entry, changed);
            return;
        }
        const std::string_view name = event.len ? std::string_view(event.name) : std::string_view();
        if (event.mask & IN_MOVED_FROM) {
            for (const auto& entry : entries_) {
                if (entry.watch != event.wd) continue;
                if (auto writer = writerOf(name, entry.trackerName)) {
                    remember(event.cookie, std::move(*writer));
                    break;
                }
            }
            return;
        }
        std::optional<std::string> writer;
        if (event.mask & IN_MOVED_TO) {
            if (const auto found = writers_.find(event.cookie); found != writers_.end()) {
                writer = std::move(found->second);
                writers_.erase(found);
            }
        } else if (!(event.mask & IN_CLOSE_WRITE)) {
            return;
        }
        for (const auto& entry : entries_) {
            if (entry.watch != event.wd || entry.trackerName != name) continue;
            if (writer && *writer == entry.id) continue;
            collect(entry, changed);
        }
    }

    static void collect(const Entry& entry, std::vector<std::shared_ptr<CrossProcessChangeNotifier>>& changed) {
        if (auto notifier = entry.handle.lock()) changed.push_back(std::move(notifier));
    }

    void remember(std::uint32_t cookie, std::string writer) {
        // A rename whose other half never came (a file moved out of the directory) must not pile up.
        if (writers_.size() > 256) writers_.clear();
        writers_[cookie] = std::move(writer);
    }

    const int descriptor_;
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::unordered_map<std::uint32_t, std::string> writers_;
};

}  // namespace

namespace {

// The directory locks this thread holds: the directory's device and inode, the holding descriptor. A scope
// nested in another that holds the same directory (opening the database, migrating it and loading its key
// under one lock) holds a duplicate of the outer descriptor: a flock of its own would wait for this very
// thread, and the duplicate shares the outer lock without releasing it when it closes.
struct HeldDirectory {
    std::uint64_t device;
    std::uint64_t inode;
    int descriptor;
};
thread_local std::vector<HeldDirectory> heldDirectories;
thread_local std::set<int> nestedDescriptors;

}  // namespace

DirectoryLock::DirectoryLock(const std::filesystem::path& directory)
    : descriptor_(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (descriptor_ < 0) return;
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        ::close(descriptor_);
        descriptor_ = -1;
        return;
    }
    const auto device = static_cast<std::uint64_t>(status.st_dev);
    const auto inode = static_cast<std::uint64_t>(status.st_ino);
    for (const auto& held : heldDirectories) {
        if (held.device != device || held.inode != inode) continue;
        ::close(descriptor_);
        descriptor_ = ::fcntl(held.descriptor, F_DUPFD_CLOEXEC, 0);
        if (descriptor_ >= 0) nestedDescriptors.insert(descriptor_);
        return;
    }
    while (::flock(descriptor_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(descriptor_);
        descriptor_ = -1;
        return;
    }
    heldDirectories.push_back({device, inode, descriptor_});
}

DirectoryLock::~DirectoryLock() {
    if (descriptor_ < 0) return;
    if (nestedDescriptors.erase(descriptor_) != 0) {
        ::close(descriptor_);
        return;
    }
    std::erase_if(heldDirectories, [this](const HeldDirectory& held) { return held.descriptor == descriptor_; });
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
}

std::shared_ptr<CrossProcessChangeNotifier> CrossProcessChangeNotifier::make(
    const std::string& databasePath, AnyPublisher<Event, Never> localChanges, std::function<void()> remoteChangeAction,
    std::shared_ptr<Scheduler> throttleScheduler) {
    auto notifier = std::shared_ptr<CrossProcessChangeNotifier>(
        new CrossProcessChangeNotifier(databasePath, std::move(throttleScheduler)));
    std::weak_ptr<CrossProcessChangeNotifier> weak = notifier;
    // On the committing thread. The flag is cleared before the write starts: a commit after that point may
    // not be covered by it, and queues a signal of its own.
    auto isSignalPending = std::make_shared<std::atomic<bool>>(false);
    notifier->localChangeSubscription_ = localChanges | sink([weak, isSignalPending](Event) {
                                             if (isSignalPending->exchange(true, std::memory_order_acq_rel)) return;
                                             auto self = weak.lock();
                                             if (!self) return;
                                             self->queue_->post([weak, isSignalPending] {
                                                 isSignalPending->store(false, std::memory_order_release);
                                                 if (auto self = weak.lock()) self->signal();
                                             });
                                         });
    notifier->remoteChangeSubscription_ =
        notifier->remoteChange_ | throttle(std::chrono::seconds(1), notifier->throttleScheduler_, true) |
        receiveOn(notifier->queueScheduler_) | sink([action = std::move(remoteChangeAction)](Event) { action(); });
    return notifier;
}

CrossProcessChangeNotifier::CrossProcessChangeNotifier(const std::string& databasePath,
                                                       std::shared_ptr<Scheduler> throttleScheduler)
    : id_(UUID::random().uuidString()),
      changeTrackerURL_(trackerPath(databasePath)),
      queue_(makeSerialQueue("app.velmora.sqlite.cross-process-change-notifier")),
      queueScheduler_(ExecutorScheduler::make(queue_)),
      throttleScheduler_(throttleScheduler ? std::move(throttleScheduler) : ExecutorScheduler::make(mainExecutor())),
      remoteChange_(PassthroughSubject<Event, Never>::make()) {}

CrossProcessChangeNotifier::~CrossProcessChangeNotifier() {
    if (changeTrackerURL_) TrackerWatcher::shared().remove(this);
}

bool CrossProcessChangeNotifier::isStarted() const {
    std::lock_guard lock(mutex_);
    return isStarted_;
}

void CrossProcessChangeNotifier::start() {
    {
        std::lock_guard lock(mutex_);
        if (isStarted_) return;
        isStarted_ = true;
    }
    if (!changeTrackerURL_) return;
    writeTrackerFile();
    TrackerWatcher::shared().add(shared_from_this());
}

void CrossProcessChangeNotifier::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!isStarted_) return;
        isStarted_ = false;
    }
    if (changeTrackerURL_) TrackerWatcher::shared().remove(this);
}

void CrossProcessChangeNotifier::presentedItemDidChange() {
    queue_->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->remoteChange_->send(Event{});
    });
}

void CrossProcessChangeNotifier::signal() {
    if (!changeTrackerURL_) return;
    DirectoryLock coordinated(changeTrackerURL_->parent_path());
    writeTrackerFile();
}

void CrossProcessChangeNotifier::writeTrackerFile() const {
    const auto temporary = temporaryPath(*changeTrackerURL_, id_);
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return;
    bool written = true;
    for (std::size_t offset = 0; offset < id_.size();) {
        const ssize_t count = ::write(descriptor, id_.data() + offset, id_.size() - offset);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            written = false;
            break;
        }
        offset += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    if (!written || ::rename(temporary.c_str(), changeTrackerURL_->c_str()) != 0) ::unlink(temporary.c_str());
}

}  // namespace quoril::SQLite
