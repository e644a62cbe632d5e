#include "CombineExtensions/AnyConnectablePublisher.hpp"

#include "Platform/Reactive/Multicast.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quoril::CombineExtensions {
namespace {

TEST(AnyConnectablePublisher, ConnectsAndDisconnectsTheWrappedPublisherThroughAnyCopy) {
    auto source = PassthroughSubject<int, Never>::make();
    auto erased = source | multicast(PassthroughSubject<int, Never>::make()) | eraseToAnyConnectablePublisher();
    auto copy = erased;

    std::vector<int> first, second;
    auto firstToken = erased | sink([&](int value) { first.push_back(value); });
    auto secondToken = copy | sink([&](int value) { second.push_back(value); });
    source->send(1);  // not connected: the multicast is not subscribed yet

    auto connection = copy.connect();
    source->send(2);
    connection.cancel();
    source->send(3);

    EXPECT_EQ(first, std::vector<int>{2});
    EXPECT_EQ(second, std::vector<int>{2});
}

}  // namespace
}  // namespace quoril::CombineExtensions
