#include "FocusClient/FocusClient.hpp"

#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quoril {
namespace {

Identifier id(std::uint8_t byte) {
    std::uint8_t bytes[] = {byte, byte, byte};
    return Identifier(bytes);
}

using IDs = FocusClient::IDs;

TEST(FocusClient, ChangesArePublishedInOrder) {
    auto client = FocusClient::production();
    std::vector<IDs> received;
    auto token = client.visibleItemIDs() | sink([&](IDs ids) { received.push_back(std::move(ids)); });

    Identifier a = id(1), b = id(2), c = id(3);
    client.insertVisibleItemIDs({a, b});
    client.insertVisibleItemIDs({b, c});
    client.removeVisibleItemIDs({a});
    client.removeVisibleItemIDs({id(9)});  // nothing to remove: the same set again
    EXPECT_EQ(client.getVisibleItemIDs(), (IDs{b, c}));
    EXPECT_EQ(received, (std::vector<IDs>{{}, {a, b}, {a, b, c}, {b, c}, {b, c}}));

    std::vector<IDs> late;
    auto lateToken = client.visibleItemIDs() | sink([&](IDs ids) { late.push_back(std::move(ids)); });
    client.removeAllVisibleItemIDs();
    EXPECT_EQ(late, (std::vector<IDs>{{b, c}, {}}));
    EXPECT_TRUE(client.getVisibleItemIDs().empty());
}

TEST(FocusClient, ProductionClientsDoNotShare) {
    auto first = FocusClient::production();
    auto second = FocusClient::production();
    first.insertVisibleItemIDs({id(1)});
    EXPECT_EQ(first.getVisibleItemIDs().size(), 1u);
    EXPECT_TRUE(second.getVisibleItemIDs().empty());
}

TEST(FocusClient, ConcurrentChangesAreNotLost) {
    auto client = FocusClient::production();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&client, t] {
            for (int i = 0; i < 50; ++i) client.insertVisibleItemIDs({id(static_cast<std::uint8_t>(t * 50 + i))});
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(client.getVisibleItemIDs().size(), 200u);
}

}  // namespace
}  // namespace quoril
