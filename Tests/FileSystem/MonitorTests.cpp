#include "FileSystem/Monitor.hpp"

#include "FileSystem/FileTestSupport.hpp"
#include "Platform/Error/Error.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace quoril {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryDirectory;
using testing::writeFile;
namespace fs = std::filesystem;

// Records what a monitor sends and lets the test ask for more.
class Recorder final : public Subscriber<FileURL, std::exception_ptr> {
public:
    void receiveSubscription(std::shared_ptr<Subscription> subscription) override {
        std::lock_guard lock(mutex_);
        subscription_ = std::move(subscription);
    }
    Demand receive(FileURL url) override {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(url));
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
        return Demand::none();
    }
    void receiveCompletion(Completion<std::exception_ptr> completion) override {
        std::lock_guard lock(mutex_);
        completion_ = std::move(completion);
        changed_.notify_all();
    }

    void request(Demand demand) { subscription()->request(demand); }
    void cancel() { subscription()->cancel(); }
    std::shared_ptr<Subscription> subscription() {
        std::lock_guard lock(mutex_);
        return subscription_;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return values_.size();
    }
    // Waits for the kernel's events to come through; false if fewer than count values arrived in time.
    bool waitForCount(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return values_.size() >= count; });
    }
    std::vector<FileURL> values() {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    std::optional<Completion<std::exception_ptr>> completion() {
        std::lock_guard lock(mutex_);
        return completion_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<Subscription> subscription_;
    std::vector<FileURL> values_;
    std::vector<std::thread::id> threads_;
    std::optional<Completion<std::exception_ptr>> completion_;
};

// Nothing arrives for a short while: how a test sees that an event was dropped. Long enough that a
// watcher thread starved by a loaded machine still reads the event before the test asks for more.
constexpr auto quietPeriod = 500ms;

void append(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << text;
}

// Watches still open in this process. Earlier tests' watcher threads may still be closing theirs, so only
// "at least one" and "eventually none" are stable facts.
std::size_t openWatchCount() {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify") ++count;
    }
    return count;
}

class MonitorTest : public ::testing::Test {
protected:
    std::shared_ptr<Recorder> subscribe(const fs::path& path) {
        auto recorder = std::make_shared<Recorder>();
        Monitor(FileURL::file(path)).receive(recorder);
        return recorder;
    }

    TemporaryDirectory root;
};

TEST_F(MonitorTest, MissingItemFailsAtOnce) {
    auto recorder = subscribe(root.path() / "missing");
    auto completion = recorder->completion();
    ASSERT_TRUE(completion && !completion->isFinished());
    try {
        std::rethrow_exception(*completion->error);
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), POSIXError::domain);
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_TRUE(error.userInfo().empty());
    }
    EXPECT_EQ(recorder->count(), 0u);
}

TEST_F(MonitorTest, DeliversAgainstDemandOnly) {
    auto file = root.path() / "watched.txt";
    writeFile(file, "start");
    auto recorder = subscribe(file);
    recorder->request(Demand::max(1));
    ASSERT_EQ(recorder->count(), 1u);  // at once, on this thread
    EXPECT_EQ(recorder->values()[0], FileURL::file(file));
    EXPECT_EQ(recorder->threads()[0], std::this_thread::get_id());

    append(file, "dropped: no demand");
    EXPECT_FALSE(recorder->waitForCount(2, quietPeriod));
    recorder->request(Demand::max(1));  // demand alone delivers nothing
    EXPECT_FALSE(recorder->waitForCount(2, quietPeriod));
    append(file, "delivered");
    EXPECT_TRUE(recorder->waitForCount(2));
    recorder->cancel();
}

TEST_F(MonitorTest, UnlimitedDemandSeesEveryChangeUntilTheItemIsDeleted) {
    auto file = root.path() / "watched.txt";
    writeFile(file, "start");
    auto recorder = subscribe(file);
    recorder->request(Demand::unlimited());
    ASSERT_EQ(recorder->count(), 1u);
    append(file, "more");
    ASSERT_TRUE(recorder->waitForCount(2));
    fs::remove(file);
    ASSERT_TRUE(recorder->waitForCount(3));
    std::size_t afterDelete = recorder->count();

    // The same name again is another item: it is not watched.
    writeFile(file, "new item");
    append(file, "changed");
    EXPECT_FALSE(recorder->waitForCount(afterDelete + 1, quietPeriod));
    EXPECT_FALSE(recorder->completion().has_value());
    recorder->cancel();
}

TEST_F(MonitorTest, DeletingAFileThatIsStillOpenIsReported) {
    auto file = root.path() / "held.txt";
    writeFile(file, "start");
    std::ifstream holder(file);  // another descriptor keeps the deleted file's data alive
    auto recorder = subscribe(file);
    recorder->request(Demand::unlimited());
    ASSERT_EQ(recorder->count(), 1u);

    // A change of attributes alone is no event.
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_FALSE(recorder->waitForCount(2, quietPeriod));

    fs::remove(file);
    ASSERT_TRUE(recorder->waitForCount(2));
    EXPECT_FALSE(recorder->waitForCount(3, quietPeriod));
    recorder->cancel();
}

TEST_F(MonitorTest, FolderChangesAreReported) {
    auto folder = root.path() / "llms";
    fs::create_directories(folder);
    auto recorder = std::make_shared<Recorder>();
    Monitor(FileURL::directory(folder)).receive(recorder);
    recorder->request(Demand::unlimited());
    fs::create_directories(folder / "model-a");
    EXPECT_TRUE(recorder->waitForCount(2));
    EXPECT_EQ(recorder->values().back(), FileURL::directory(folder));
    recorder->cancel();
}

TEST_F(MonitorTest, ZeroFirstRequestSkipsTheStartValue) {
    auto file = root.path() / "watched.txt";
    writeFile(file, "start");
    auto recorder = subscribe(file);
    recorder->request(Demand::none());
    EXPECT_EQ(recorder->count(), 0u);
    recorder->request(Demand::max(1));
    EXPECT_EQ(recorder->count(), 0u);
    append(file, "event");
    EXPECT_TRUE(recorder->waitForCount(1));
    recorder->cancel();
}

TEST_F(MonitorTest, CancellingBeforeTheFirstRequestClosesTheWatch) {
    auto file = root.path() / "watched.txt";
    writeFile(file, "start");
    auto recorder = subscribe(file);
    EXPECT_GE(openWatchCount(), 1u);
    recorder->cancel();
    recorder->request(Demand::unlimited());
    EXPECT_EQ(recorder->count(), 0u);
    // The watcher thread lets go of the descriptors as it ends.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (openWatchCount() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(openWatchCount(), 0u);
}

}  // namespace
}  // namespace quoril
