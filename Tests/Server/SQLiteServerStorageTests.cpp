#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace quoril::Server {
namespace {

// What a commit acknowledged is in the write-ahead log, which a killed process leaves behind and the next
// opening reads.
TEST(SQLiteServerStorage, ACommittedEntrySurvivesTheProcessBeingKilled) {
    quoril::testing::TemporaryDirectory folder;
    const std::string path = (folder.path() / "server.db").string();
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        SQLiteServerStorage storage(path);
        SQLiteSyncStorage logs(storage);
        storage.inTransaction(
            [&] { logs.append("timelines", "T", "add_item_to_space_activity", JSON::dictionary(), "now"); });
        kill(getpid(), SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // Killed before any checkpoint: the entry is in the log alone.
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);

    SQLiteServerStorage reopened(path);
    SQLiteSyncStorage logs(reopened);
    EXPECT_EQ(logs.maxOffset("timelines", "T"), 1);
    auto entries = logs.entries("timelines", "T", 0, 100);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().type, "add_item_to_space_activity");
}

}  // namespace
}  // namespace quoril::Server
