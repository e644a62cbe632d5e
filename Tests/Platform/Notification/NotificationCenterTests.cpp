#include "Platform/Async/MainLoop.hpp"
#include "Platform/Notification/NotificationCenter.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <thread>
#include <vector>

namespace quoril {
namespace {

TEST(NotificationCenter, DeliversByNameAndSenderInlineOrOnTheObserversExecutor) {
    auto center = NotificationCenter::make();
    const int sender = 0, otherSender = 0;
    std::vector<std::string> seen;
    bool onMain = false;
    auto any = center->addObserver("changed", nullptr, nullptr, [&](const Notification& notification) {
        seen.push_back("any:" + std::any_cast<std::string>(notification.userInfo));
    });
    center->addObserver("changed", &sender, nullptr, [&](const Notification& notification) {
        seen.push_back("sender:" + std::any_cast<std::string>(notification.userInfo));
    });
    center->addObserver("changed", nullptr, mainExecutor(), [&](const Notification&) {
        onMain = mainExecutor()->isCurrent();
        seen.push_back("main");
    });
    auto everyName = center->addObserver(std::nullopt, &sender, nullptr, [&](const Notification& notification) {
        seen.push_back("every:" + notification.name);
    });
    center->post({"changed", &sender, std::string("a")});
    center->post({"changed", &otherSender, std::string("b")});
    center->post({"other", &sender, std::string("c")});
    // Inline ones at once, in the order they were added.
    EXPECT_EQ(seen, (std::vector<std::string>{"any:a", "sender:a", "every:changed", "any:b", "every:other"}));
    center->removeObserver(everyName);
    EXPECT_EQ(MainLoop::drain(), 2u);
    EXPECT_TRUE(onMain);

    seen.clear();
    center->removeObserver(any);
    center->removeObserver(any);  // a second removal does nothing
    center->post({"changed", &sender, std::string("d")});
    EXPECT_EQ(seen, (std::vector<std::string>{"sender:d"}));
    MainLoop::drain();
}

TEST(NotificationCenter, ARemovedObserversQueuedDeliveryIsDropped) {
    auto center = NotificationCenter::make();
    int calls = 0;
    auto token = center->addObserver("changed", nullptr, mainExecutor(), [&](const Notification&) { ++calls; });
    center->post({"changed"});
    center->removeObserver(token);
    MainLoop::drain();
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, PublisherDeliversUntilCancelledThenRemovesItsObserver) {
    auto center = NotificationCenter::make();
    std::vector<std::string> names;
    auto token = center->publisher("changed") |
                 sink([&](const Notification& notification) { names.push_back(notification.name); });
    std::thread([&] { center->post({"changed"}); }).join();
    center->post({"other"});
    EXPECT_EQ(names, std::vector<std::string>{"changed"});
    token.cancel();
    center->post({"changed"});
    EXPECT_EQ(names.size(), 1u);
}

}  // namespace
}  // namespace quoril
