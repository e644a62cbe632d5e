#include "Platform/Reactive/Reactive.hpp"
#include "Recorder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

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

// Its first two connects wait for the test; any connect after the first gives an empty token, as a
// multicast that is still connected does.
class GatedConnectable final : public ConnectablePublisher<int, std::exception_ptr> {
public:
    std::promise<void> firstEntered, openFirst, secondEntered, openSecond;
    std::atomic<bool> disconnected{false};

    void receive(std::shared_ptr<Subscriber<int, std::exception_ptr>> subscriber) override {
        subject_->receive(std::move(subscriber));
    }
    AnyCancellable connect() override {
        int call = ++connects_;
        if (call == 1) {
            firstEntered.set_value();
            openFirst.get_future().wait();
            return AnyCancellable([this] { disconnected = true; });
        }
        if (call == 2) {
            secondEntered.set_value();
            openSecond.get_future().wait();
        }
        return {};
    }

private:
    std::shared_ptr<PassthroughSubject<int>> subject_ = PassthroughSubject<int>::make();
    std::atomic<int> connects_{0};
};

TEST(Autoconnect, ASubscriberThatReturnsWhileTheFirstConnectRunsKeepsTheConnection) {
    auto connectable = std::make_shared<GatedConnectable>();
    auto shared = connectable | autoconnect();
    auto first = Recorder<int>::make(Demand::none()), second = Recorder<int>::make(Demand::none());
    auto firstEntered = connectable->firstEntered.get_future();
    std::thread connecting([&] { shared.subscribe(first); });
    firstEntered.wait();
    first->cancel();
    auto entered = connectable->secondEntered.get_future();
    auto returning = std::async(std::launch::async, [&] { shared.subscribe(second); });
    entered.wait();
    connectable->openFirst.set_value();
    connecting.join();
    connectable->openSecond.set_value();
    returning.get();
    EXPECT_FALSE(connectable->disconnected);
    second->cancel();
    EXPECT_TRUE(connectable->disconnected);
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
    EXPECT_EQ(source.subscriptions, 1);  // the completed upstream is not subscribed again
    EXPECT_EQ(source.cancels, 0);
}

}  // namespace
}  // namespace quoril
