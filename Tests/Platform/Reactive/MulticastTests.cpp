#include "Platform/Reactive/Reactive.hpp"
#include "Recorder.hpp"

#include <gtest/gtest.h>

namespace quoril {
namespace {

using testing::Recorder;

// An upstream that counts its subscriptions and cancellations.
struct CountedSource {
    std::shared_ptr<PassthroughSubject<int>> subject = PassthroughSubject<int>::make();
    int subscriptions = 0;
    int cancels = 0;

    AnyPublisher<int> publisher() {
        return subject | handleEvents<int>({.receiveSubscription = [this](const auto&) { ++subscriptions; },
                                            .receiveCancel = [this] { ++cancels; }});
    }
};

TEST(Multicast, NothingFlowsUntilConnectAndOneUpstreamServesAll) {
    CountedSource source;
    auto connectable = source.publisher() | multicast(PassthroughSubject<int>::make());
    auto first = Recorder<int>::make(), second = Recorder<int>::make();
    connectable->receive(first);
    connectable->receive(second);
    EXPECT_EQ(source.subscriptions, 0);

    auto connection = connectable->connect();
    EXPECT_TRUE(connectable->connect() == AnyCancellable());  // already connected
    source.subject->send(1);
    EXPECT_EQ(source.subscriptions, 1);
    EXPECT_EQ(first->values, std::vector<int>{1});
    EXPECT_EQ(second->values, std::vector<int>{1});

    connection.cancel();
    source.subject->send(2);
    EXPECT_EQ(source.cancels, 1);
    EXPECT_EQ(first->values, std::vector<int>{1});
}

TEST(Autoconnect, ConnectsOnTheFirstSubscriberAndDisconnectsWhenTheCountReturnsToZero) {
    CountedSource source;
    auto shared = source.publisher() | multicast(PassthroughSubject<int>::make()) | autoconnect();
    auto first = Recorder<int>::make();
    shared.subscribe(first);
    EXPECT_EQ(source.subscriptions, 1);
    auto second = Recorder<int>::make();
    shared.subscribe(second);
    EXPECT_EQ(source.subscriptions, 1);
    source.subject->send(1);

    first->cancel();
    EXPECT_EQ(source.cancels, 0);
    source.subject->send(2);
    second->cancel();
    EXPECT_EQ(source.cancels, 1);

    auto third = Recorder<int>::make();
    shared.subscribe(third);
    EXPECT_EQ(source.subscriptions, 2);  // connected again
    source.subject->send(3);
    EXPECT_EQ(first->values, std::vector<int>{1});
    EXPECT_EQ(second->values, (std::vector<int>{1, 2}));
    EXPECT_EQ(third->values, std::vector<int>{3});
}

TEST(Autoconnect, LatestValueSharingThroughACurrentValueSubject) {
    auto upstream = PassthroughSubject<int>::make();
    auto latest = upstream | map([](int value) { return std::optional<int>(value); }) |
                  multicast(CurrentValueSubject<std::optional<int>>::make(std::nullopt)) | autoconnect() |
                  compactMap([](std::optional<int> value) { return value; });
    auto early = Recorder<int>::make();
    latest.subscribe(early);
    EXPECT_TRUE(early->values.empty());
    upstream->send(7);
    auto late = Recorder<int>::make();
    latest.subscribe(late);
    EXPECT_EQ(late->values, std::vector<int>{7});
    upstream->send(8);
    EXPECT_EQ(early->values, (std::vector<int>{7, 8}));
    EXPECT_EQ(late->values, (std::vector<int>{7, 8}));
}

TEST(Share, CompletionReachesEverySubscriberAndLateOnes) {
    CountedSource source;
    auto shared = source.publisher() | share();
    std::vector<int> a, b;
    int finished = 0;
    auto onCompletion = [&](const Completion<std::exception_ptr>& c) { finished += c.isFinished(); };
    auto tokenA = shared | sink(onCompletion, [&](int value) { a.push_back(value); });
    auto tokenB = shared | sink(onCompletion, [&](int value) { b.push_back(value); });
    source.subject->send(1);
    source.subject->send(Completion<std::exception_ptr>::finished());
    EXPECT_EQ(source.subscriptions, 1);
    EXPECT_EQ(a, std::vector<int>{1});
    EXPECT_EQ(b, std::vector<int>{1});
    EXPECT_EQ(finished, 2);
    auto late = Recorder<int>::make();
    shared.subscribe(late);
    EXPECT_TRUE(late->finished());
}

}  // namespace
}  // namespace quoril
