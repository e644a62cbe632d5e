#include "SQLiteTestSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "SQLite/CrossProcessChangeNotifier.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>

namespace quoril::SQLite {
namespace {

using testing::Inbox;

constexpr const char* childDatabaseVariable = "QUORIL_SQLITE_CHILD_DATABASE";

std::shared_ptr<Scheduler> throttleScheduler() {
    return ExecutorScheduler::make(makeSerialQueue("test.sqlite.throttle"));
}

// Runs this test program again in a process of its own (fork, then exec, so that the child starts with
// fresh threads), where it runs only the child half below. Returns its exit status.
int runChild(const std::string& databasePath) {
    std::string variable(childDatabaseVariable);
    variable += '=';
    variable += databasePath;
    std::string filter = "--gtest_filter=CrossProcessChild.*";
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string program = "/proc/self/exe";
    char* arguments[] = {program.data(), filter.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::execve(program.c_str(), arguments, environment.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The other process: three commits on the shared file, each a separate transaction.
TEST(CrossProcessChild, CommitsThreeRows) {
    const char* path = std::getenv(childDatabaseVariable);
    if (!path) GTEST_SKIP() << "runs only as the child of CrossProcessTests";
    auto database = SQLiteDatabase::makeShared(path, 1, {}, throttleScheduler());
    for (int i = 0; i < 3; ++i) database->write("INSERT INTO t(x) VALUES (:x);", {{"x", SQLiteValue::integer(i)}});
    // Signals go out on the notifier's queue: let them before the process ends.
    testing::drain(database->changeNotifier()->queue());
    database->close();
}

TEST(CrossProcessTests, CommitsOfAnotherProcessReRunTheQueries) {
    quoril::testing::TemporaryDirectory directory;
    const auto path = (directory.path() / "velmora.db").string();
    auto database = SQLiteDatabase::makeShared(path, 1, {}, throttleScheduler());
    database->execute("CREATE TABLE t(x INTEGER);");
    Inbox<std::int64_t> counts;
    auto subscription = database->publisher("SELECT count(*) AS n FROM t;") |
                        sink([](const Completion<std::exception_ptr>&) {},
                             [&](Rows rows) { counts.put(value<std::int64_t>(rows.front(), "n")); });

    ASSERT_EQ(runChild(path), 0);
    // Throttled to one re-run a second, the latest winning: the last rows show all three commits.
    EXPECT_TRUE(counts.waitUntil([](const auto& values) { return values.back() == 3; }));
}

TEST(CrossProcessTests, DatabasesOnOneFileHearEachOtherButNotThemselves) {
    quoril::testing::TemporaryDirectory directory;
    const auto path = (directory.path() / "velmora.db").string();
    auto first = SQLiteDatabase::makeShared(path, 1, {}, throttleScheduler());
    first->execute("CREATE TABLE t(x INTEGER);");
    Inbox<bool> firstTriggered;
    auto firstSubscription = first->triggerObservers() | sink([&](Event) { firstTriggered.put(true); });

    // Opening writes the tracker file: the database already open hears that once.
    auto second = SQLiteDatabase::makeShared(path, 1, {}, throttleScheduler());
    ASSERT_TRUE(firstTriggered.waitForCount(1));
    Inbox<bool> secondTriggered;
    auto secondSubscription = second->triggerObservers() | sink([&](Event) { secondTriggered.put(true); });

    first->write("INSERT INTO t(x) VALUES (1);");
    ASSERT_TRUE(secondTriggered.waitForCount(1));
    // The same rename reached the first database's notifier queue, if it was going to.
    testing::drain(first->changeNotifier()->queue());
    testing::drain(first->changeNotifier()->queue());
    EXPECT_EQ(firstTriggered.values().size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(path + "-change-tracker"), first->changeNotifier()->id().size());
}

// Counts the renames onto one file of a directory from its making on: each is one write of a tracker file.
class Renames {
public:
    Renames(const std::filesystem::path& directory, std::string name)
        : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
        ::inotify_add_watch(descriptor_, directory.c_str(), IN_MOVED_TO);
    }
    ~Renames() { ::close(descriptor_); }

    // The renames since the last call. The kernel queues the event as the rename returns.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t length; (length = ::read(descriptor_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len && name_ == event->name) ++count;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int descriptor_;
    std::string name_;
};

TEST(CrossProcessTests, CommitsMadeWhileASignalWaitsShareItsWriteAndALaterCommitSignalsAgain) {
    quoril::testing::TemporaryDirectory directory;
    const auto path = (directory.path() / "velmora.db").string();
    auto database = SQLiteDatabase::makeShared(path, 1, {}, throttleScheduler());
    database->execute("CREATE TABLE t(x INTEGER);");
    const auto& queue = database->changeNotifier()->queue();
    testing::drain(queue);
    Renames renames(directory.path(), "velmora.db-change-tracker");

    // The notifier's queue is busy while twenty commits are made: one write follows them all.
    std::promise<void> release;
    queue->post([released = release.get_future().share()] { released.wait(); });
    for (int i = 0; i < 20; ++i) database->write("INSERT INTO t(x) VALUES (:x);", {{"x", SQLiteValue::integer(i)}});
    release.set_value();
    testing::drain(queue);
    EXPECT_EQ(renames.take(), 1);

    database->write("INSERT INTO t(x) VALUES (20);");
    testing::drain(queue);
    EXPECT_EQ(renames.take(), 1);
    EXPECT_EQ(std::filesystem::file_size(path + "-change-tracker"), database->changeNotifier()->id().size());
}

TEST(CrossProcessTests, AnUnwritableTrackerFileLosesTheSignalButNotTheCommit) {
    quoril::testing::TemporaryDirectory directory;
    const auto path = (directory.path() / "velmora.db").string();
    std::filesystem::create_directory(path + "-change-tracker");
    auto database = SQLiteDatabase::makeShared(path, 1, {}, throttleScheduler());
    database->execute("CREATE TABLE t(x INTEGER);");
    EXPECT_NO_THROW(database->write("INSERT INTO t(x) VALUES (1);"));
    testing::drain(database->changeNotifier()->queue());
    EXPECT_EQ(database->read("SELECT * FROM t;").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(path + "-change-tracker"));
}

TEST(CrossProcessTests, InMemoryDatabasesHaveNoTrackerFile) {
    auto database = testing::openInMemory();
    const auto& notifier = database->changeNotifier();
    EXPECT_FALSE(notifier->changeTrackerURL());
    EXPECT_TRUE(notifier->isStarted());
    notifier->stop();
    notifier->stop();
    EXPECT_FALSE(notifier->isStarted());
    EXPECT_EQ(notifier->id().size(), 36u);
}

}  // namespace
}  // namespace quoril::SQLite
