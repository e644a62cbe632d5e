#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationClient/IdleTimerManager.hpp"

#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationClient {
namespace {

Task<void> record(std::shared_ptr<std::vector<bool>> calls, bool disabled) {
    calls->push_back(disabled);
    co_return;
}

struct Recorder {
    std::shared_ptr<std::vector<bool>> calls = std::make_shared<std::vector<bool>>();
    std::shared_ptr<IdleTimerManager> manager = std::make_shared<IdleTimerManager>(
        [calls = calls](bool disabled) { return record(calls, disabled); });

    void set(bool disabled) { MainLoop::runUntilComplete(manager->setIdleTimerDisabled(disabled)); }
};

TEST(IdleTimerManager, CountsCallersAndSetsTheFlagAtTheEdges) {
    struct Row {
        std::vector<bool> steps;
        std::vector<bool> systemCalls;
        std::int64_t count;
    };
    for (const auto& row : std::vector<Row>{
             {{true, true, false, false}, {true, false}, 0},
             {{false}, {false}, 0},
             {{true, false, false}, {true, false, false}, 0},
             {{true, true, true, false}, {true}, 2},
         }) {
        Recorder recorder;
        for (bool step : row.steps) recorder.set(step);
        EXPECT_EQ(*recorder.calls, row.systemCalls);
        EXPECT_EQ(recorder.manager->refCount(), row.count);
    }
}

Task<int> nested(ApplicationClient client) {
    auto inner = client.withIdleTimerDisabled<int>([]() -> Task<int> { co_return 7; });
    auto value = co_await std::move(inner);
    co_return value + 1;
}

ApplicationClient clientOver(const Recorder& recorder) {
    auto client = ApplicationClient::alwaysActive();
    client.setIdleTimerDisabled = [manager = recorder.manager](bool disabled) {
        return manager->setIdleTimerDisabled(disabled);
    };
    return client;
}

TEST(WithIdleTimerDisabled, NestedScopesSetTheFlagOnceEachWay) {
    Recorder recorder;
    auto client = clientOver(recorder);
    int result = MainLoop::runUntilComplete(
        client.withIdleTimerDisabled<int>([client]() { return nested(client); }));
    EXPECT_EQ(result, 8);
    EXPECT_EQ(*recorder.calls, (std::vector<bool>{true, false}));
}

Task<void> failing() {
    throw std::runtime_error("body failed");
    co_return;
}

TEST(WithIdleTimerDisabled, AFailingBodyStillEnablesAndItsErrorComesOut) {
    Recorder recorder;
    auto client = clientOver(recorder);
    try {
        MainLoop::runUntilComplete(client.withIdleTimerDisabled<void>(failing));
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "body failed");
    }
    EXPECT_EQ(*recorder.calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(recorder.manager->refCount(), 0);
}

}  // namespace
}  // namespace quoril::ApplicationClient
