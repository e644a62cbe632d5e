#include "ApplicationClient/ApplicationClient.hpp"

#include "Platform/Async/MainLoop.hpp"
#include "Platform/Container/AppGroupContainer.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace quoril::ApplicationClient {
namespace {

template <typename Value>
struct Recording {
    std::shared_ptr<std::vector<Value>> values = std::make_shared<std::vector<Value>>();
    AnyCancellable token;
};

template <typename Value>
Recording<Value> record(AnyPublisher<Value, Never> publisher) {
    Recording<Value> recording;
    recording.token = publisher | sink([values = recording.values](Value value) { values->push_back(value); });
    return recording;
}

void post(std::string_view name) {
    NotificationCenter::defaultCenter()->post(Notification{std::string(name), nullptr, {}});
}

TEST(ApplicationClientSystem, ActivityFollowsTheApplicationNotifications) {
    auto client = ApplicationClient::system();
    auto activity = record(client.isActivePublisher());
    EXPECT_EQ(*activity.values, std::vector<bool>{true});
    post(NotificationName::applicationWillTerminate);
    post(NotificationName::applicationDidBecomeActive);
    post(NotificationName::applicationDidBecomeActive);
    EXPECT_EQ(*activity.values, (std::vector<bool>{true, false, true}));
}

// Background work relies on this: the application counts as active from launch until it is about to end;
// nothing else (a day change, a power change, another window event) ever makes it inactive.
TEST(ApplicationClientSystem, ActivityStartsTrueAndOnlyTerminationEndsIt) {
    auto client = ApplicationClient::system();
    auto activity = record(client.isActivePublisher());
    for (std::string_view name : {NotificationName::calendarDayChanged, NotificationName::powerStateDidChange,
                                  std::string_view("ApplicationWillResignActive"),
                                  std::string_view("ApplicationDidEnterBackground")}) {
        post(name);
    }
    EXPECT_EQ(*activity.values, std::vector<bool>{true});
    post(NotificationName::applicationWillTerminate);
    EXPECT_EQ(*activity.values, (std::vector<bool>{true, false}));
}

TEST(ApplicationClientSystem, TodayIsGivenAtOnceAndOnlyAgainWhenItChanges) {
    auto client = ApplicationClient::system();
    auto days = record(client.todayPublisher());
    ASSERT_EQ(days.values->size(), 1u);
    EXPECT_EQ(days.values->front(), today());
    post(NotificationName::calendarDayChanged);
    post(NotificationName::applicationDidBecomeActive);
    // Only a day change that crossed midnight during the test could add a value.
    EXPECT_LE(days.values->size(), 2u);
}

TEST(ApplicationClientSystem, OpenFileURLHandsTheFileAndGrantsToTheWindowShell) {
    auto client = ApplicationClient::system();
    std::optional<Notification> received;
    auto token = NotificationCenter::defaultCenter()->addObserver(std::string(NotificationName::openFileURL), nullptr,
                                                                  nullptr,
                                                                  [&](const Notification& note) { received = note; });
    URL file(*boost::urls::parse_uri("file:///tmp/a%20b.pdf"));
    SecurityScopedBookmark grant{URL(*boost::urls::parse_uri("file:///tmp")), Data{1, 2}};
    EXPECT_TRUE(MainLoop::runUntilComplete(client.openFileURL(file, {grant})));
    NotificationCenter::defaultCenter()->removeObserver(token);
    ASSERT_TRUE(received);
    const auto& userInfo = std::any_cast<const std::map<std::string, std::any>&>(received->userInfo);
    EXPECT_EQ(std::any_cast<URL>(userInfo.at("url")), file);
    auto bookmarks = std::any_cast<std::vector<std::map<std::string, std::any>>>(userInfo.at("bookmarks"));
    ASSERT_EQ(bookmarks.size(), 1u);
    EXPECT_EQ(std::any_cast<Data>(bookmarks[0].at("data")), (Data{1, 2}));
}

// The client's observers and posts go through the process's one center, so they meet every other user of it.
TEST(ApplicationClientSystem, NotificationsGoThroughTheProcesssCenter) {
    auto client = ApplicationClient::system();
    const int sender = 0, otherSender = 0;
    std::vector<std::string> seen;
    auto token = client.addNotificationObserver(std::nullopt, &sender, [&](const Notification& note) {
        seen.push_back(note.name + ":" + std::to_string(std::any_cast<int>(note.userInfo)));
    });
    client.postNotification("first", &sender, 1);
    client.postNotification("first", &otherSender, 2);
    NotificationCenter::defaultCenter()->post(Notification{"second", &sender, 3});
    NotificationCenter::defaultCenter()->removeObserver(token);
    client.postNotification("third", &sender, 4);
    EXPECT_EQ(seen, (std::vector<std::string>{"first:1", "second:3"}));
}

TEST(ApplicationClientSystem, DeviceFactsAreFilledIn) {
    auto client = ApplicationClient::system();
    EXPECT_FALSE(client.osNameAndVersion().empty());
    EXPECT_GT(client.totalAvailableMemory(), 0u);
    EXPECT_FALSE(client.systemLanguage().empty());
}

// The link reaches the scheme's handler as one argument, exactly as given: nothing of it is run by a shell.
// Runs in a child process with its own desktop configuration so that GIO reads the fake handler fresh.
TEST(ApplicationClientSystemDeathTest, LinksGoToTheDefaultHandlerAsOneArgument) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    quoril::testing::TemporaryDirectory directory;
    auto root = directory.path();
    std::filesystem::create_directories(root / "data" / "applications");
    std::filesystem::create_directories(root / "config");
    auto handler = root / "handler";
    auto received = root / "received";
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << received.string() << "'\n";
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    std::ofstream(root / "data" / "applications" / "quoril-test-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" << handler.string()
        << " %u\nMimeType=x-scheme-handler/x-quoril-test;\n";
    std::ofstream(root / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/x-quoril-test=quoril-test-handler.desktop\n";

    std::string link = "x-quoril-test://host/p?q=1;touch%20pwned&x=$(id)'a'";
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
            setenv("XDG_DATA_DIRS", (root / "data").c_str(), 1);
            setenv("XDG_CURRENT_DESKTOP", "", 1);
            auto client = ApplicationClient::system();
            MainLoop::runUntilComplete(client.openURL(URL(*boost::urls::parse_uri(link))));
            for (int attempt = 0; attempt < 300 && !std::filesystem::exists(received); ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            std::ifstream file(received);
            std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            std::exit(text == "1|" + link ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
}

// The remembered icon is a file of the container: private whatever the umask.
TEST(ApplicationClientSystemDeathTest, TheIconChoiceFileIsPrivate) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    quoril::testing::TemporaryDirectory directory;
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", directory.path().c_str(), 1);
            ::umask(0);
            auto client = ApplicationClient::system();
            MainLoop::runUntilComplete(client.setNewAppIcon(AppIcon::retro));
            struct stat status {};
            const auto file = appGroupContainerDirectory() / "app-icon";
            std::exit(::lstat(file.c_str(), &status) == 0 && (status.st_mode & 0777) == 0600 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationClientAlwaysActive, InertAnswers) {
    auto client = ApplicationClient::alwaysActive();
    EXPECT_EQ(client.deviceModel(), "Test");
    EXPECT_EQ(client.osNameAndVersion(), "test-1.0.0");
    EXPECT_EQ(client.systemLanguage(), "English (US)");
    EXPECT_EQ(client.totalAvailableMemory(), 4294967296u);
    EXPECT_FALSE(MainLoop::runUntilComplete(client.openFileURL(URL(), {})));
    EXPECT_TRUE(MainLoop::runUntilComplete(client.requestNotificationsPermission()));
    EXPECT_FALSE(MainLoop::runUntilComplete(client.scheduleBackgroundTask("x", {false, false})));
    EXPECT_FALSE(client.registerBackgroundTask("x", [](BackgroundTask) {}));
    EXPECT_EQ(MainLoop::runUntilComplete(client.appIcon()), AppIcon::defaultIcon);

    auto days = record(client.todayPublisher());
    auto active = record(client.isActivePublisher());
    auto power = record(client.isLowPowerModeEnabled());
    EXPECT_TRUE(days.values->empty());
    EXPECT_EQ(*active.values, std::vector<bool>{true});
    EXPECT_EQ(*power.values, std::vector<bool>{false});
}

}  // namespace
}  // namespace quoril::ApplicationClient
