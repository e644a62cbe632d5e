#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationClient/BackgroundTasks.hpp"

#include "Platform/Async/Executor.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationClient {
namespace {

TEST(BackgroundTaskScheduler, ErrorTextsAreTheCodeNames) {
    EXPECT_EQ(schedulerErrorText(1), "unavailable");
    EXPECT_EQ(schedulerErrorText(2), "tooManyPendingTaskRequests");
    EXPECT_EQ(schedulerErrorText(3), "notPermitted");
    EXPECT_EQ(schedulerErrorText(4), "immediateRunIneligible");
    EXPECT_EQ(schedulerErrorText(0), std::nullopt);
    EXPECT_EQ(schedulerErrorText(5), std::nullopt);
}

class Scheduler : public ::testing::Test {
protected:
    std::shared_ptr<BackgroundTaskScheduler> scheduler = BackgroundTaskScheduler::make(mainExecutor());
    BackgroundTaskOptions options{false, true};
};

TEST_F(Scheduler, LaunchesRegisteredTasksAndCountsCompletionOnce) {
    std::vector<std::string> launched;
    int expirations = 0;
    std::optional<BackgroundTask> held;
    EXPECT_TRUE(scheduler->registerTask("a", [&](BackgroundTask task) {
        launched.push_back(task.identifier());
        task.setExpirationHandler([&] { ++expirations; });
        held = task;
    }));
    EXPECT_FALSE(scheduler->registerTask("a", [](BackgroundTask) {})) << "one handler per identifier";
    EXPECT_EQ(scheduler->submit("b", options), BackgroundTaskSchedulerError::notPermitted);

    EXPECT_EQ(scheduler->submit("a", options), std::nullopt);
    EXPECT_EQ(scheduler->submit("a", options), std::nullopt) << "a second request replaces the first";
    MainLoop::drain();
    EXPECT_EQ(launched, std::vector<std::string>{"a"});

    held->setTaskCompleted(true);
    held->setTaskCompleted(false);
    scheduler->shutdown();
    EXPECT_EQ(expirations, 0) << "a completed task does not expire";
    EXPECT_EQ(scheduler->submit("a", options), BackgroundTaskSchedulerError::unavailable);
}

TEST_F(Scheduler, RunningTasksExpireAtShutdownAndCancelledRequestsNeverLaunch) {
    int launches = 0;
    int expirations = 0;
    scheduler->registerTask("running", [&](BackgroundTask task) {
        ++launches;
        task.setExpirationHandler([&] { ++expirations; });
    });
    scheduler->registerTask("cancelled", [&](BackgroundTask) { ++launches; });
    scheduler->submit("running", options);
    MainLoop::drain();
    scheduler->submit("cancelled", options);
    scheduler->cancelAllTaskRequests();
    MainLoop::drain();
    EXPECT_EQ(launches, 1);
    scheduler->shutdown();
    EXPECT_EQ(expirations, 1);
}

TEST_F(Scheduler, PendingRequestsAreBounded) {
    for (std::size_t index = 0; index <= BackgroundTaskScheduler::maximumPendingRequests; ++index) {
        scheduler->registerTask("task-" + std::to_string(index), [](BackgroundTask task) { task.setTaskCompleted(true); });
    }
    for (std::size_t index = 0; index < BackgroundTaskScheduler::maximumPendingRequests; ++index) {
        EXPECT_EQ(scheduler->submit("task-" + std::to_string(index), options), std::nullopt);
    }
    auto last = "task-" + std::to_string(BackgroundTaskScheduler::maximumPendingRequests);
    EXPECT_EQ(scheduler->submit(last, options), BackgroundTaskSchedulerError::tooManyPendingTaskRequests);
    MainLoop::drain();
    EXPECT_EQ(scheduler->submit(last, options), std::nullopt);
    MainLoop::drain();
}

TEST(ApplicationClientBackgroundTasks, SchedulingFailureIsLoggedWithTheCodeName) {
    LogCapture capture;
    auto client = ApplicationClient::system();
    bool scheduled = MainLoop::runUntilComplete(client.scheduleBackgroundTask("never-registered", {true, false}));
    EXPECT_FALSE(scheduled);
    EXPECT_TRUE(capture.contains("schedule background task failed")) ;
    EXPECT_TRUE(capture.contains("error=notPermitted"));
    EXPECT_TRUE(capture.contains("id=never-registered"));
}

}  // namespace
}  // namespace quoril::ApplicationClient
