#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>

namespace quoril {
namespace {

class DebugLoggingGuard {
public:
    explicit DebugLoggingGuard(bool enabled) : previous_(Logger::isDebugLogging()) { Logger::setDebugLogging(enabled); }
    ~DebugLoggingGuard() { Logger::setDebugLogging(previous_); }

private:
    bool previous_;
};

TEST(Logger, PrivateValuesAreRedactedUnlessDebugLoggingIsOn) {
    Logger logger("app.velmora.tests", "privacy");
    LogCapture capture;
    {
        DebugLoggingGuard off(false);
        logger.info("item saved",
                    {logPublic("id", "AAECAw"), logPrivate("name", "Holiday plans"), logPrivate("size", 42)});
    }
    {
        DebugLoggingGuard on(true);
        logger.info("item saved", {logPublic("id", "AAECAw"), logPrivate("name", "Holiday plans")});
    }
    auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "item saved id=AAECAw name=<private> size=<private>");
    EXPECT_EQ(records[1].message, "item saved id=AAECAw name=\"Holiday plans\"");
}

TEST(Logger, CaptureSeesLevelSubsystemAndCategoryAndDebugOnlyWhenEnabled) {
    Logger logger("app.velmora.httpclient", "uploads");
    LogCapture capture;
    {
        DebugLoggingGuard off(false);
        logger.debug("hidden");
        logger.error("upload failed", {logPublic("status", 503)});
        logger.fault("store broken");
    }
    {
        DebugLoggingGuard on(true);
        logger.debug("shown");
    }
    auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].subsystem, "app.velmora.httpclient");
    EXPECT_EQ(records[0].category, "uploads");
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].message, "upload failed status=503");
    EXPECT_EQ(records[1].level, LogLevel::fault);
    EXPECT_EQ(records[2].message, "shown");
    EXPECT_FALSE(capture.contains("hidden"));
}

TEST(Logger, ValuesThatWouldBreakThePairsAreQuoted) {
    EXPECT_EQ(formatLogMessage("e", {logPublic("k", "a=b \"c\"\nd"), logPublic("empty", "")}, false),
              "e k=\"a=b \\\"c\\\"\\nd\" empty=\"\"");
}

// Runs in a child process: a private mount namespace puts a socket of our own where the journal
// listens, so the real sd_journal_send datagram can be read. Exit 77 means "cannot be set up here".
int receiveJournalDatagram(std::string& datagram) {
    if (::unshare(CLONE_NEWNS) != 0) return 77;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    ::mkdir("/run/systemd", 0755);
    ::mkdir("/run/systemd/journal", 0755);
    if (::mount("tmpfs", "/run/systemd/journal", "tmpfs", 0, nullptr) != 0) return 77;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, "/run/systemd/journal/socket");
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 77;

    Logger::setDebugLogging(false);
    Logger("app.velmora.phoenix", "socket")
        .error("join failed", {logPublic("topic", "accounts:1"), logPrivate("token", "s3cret")});

    char buffer[4096];
    ssize_t received = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received <= 0) return 1;
    datagram.assign(buffer, static_cast<size_t>(received));
    return 0;
}

TEST(Logger, JournalSinkSendsMessagePriorityAndFields) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string datagram;
        int status = receiveJournalDatagram(datagram);
        (void)!::write(pipeFds[1], datagram.data(), datagram.size());
        ::_exit(status);
    }
    ::close(pipeFds[1]);
    std::string datagram;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        datagram.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no permission to make a mount namespace";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(datagram.find("MESSAGE=join failed topic=accounts:1 token=<private>\n"), std::string::npos) << datagram;
    EXPECT_NE(datagram.find("PRIORITY=3\n"), std::string::npos);
    EXPECT_NE(datagram.find("QUORIL_SUBSYSTEM=app.velmora.phoenix\n"), std::string::npos);
    EXPECT_NE(datagram.find("QUORIL_CATEGORY=socket\n"), std::string::npos);
    EXPECT_EQ(datagram.find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace quoril
