#include "AsyncExtensions/PublisherAsyncValues.hpp"

#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Reactive/HandleEvents.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quoril::AsyncExtensions {
namespace {

using testing::startOnMain;

template <typename Stream>
std::vector<std::string> drained(const Stream& stream) {
    return MainLoop::runUntilComplete(drain(stream.makeAsyncIterator()));
}

using Strings = std::vector<std::string>;

TEST(PublisherAsyncValues, LatestValueBridgeKeepsTheNewestAndAllValuesKeepsEvery) {
    auto subject = PassthroughSubject<int, Never>::make();
    auto latest = subject | asyncValues();
    auto all = subject | allAsyncValues();
    auto allAgain = subject | allValues();
    static_assert(std::is_same_v<decltype(latest), AsyncStream<int>>, "a publisher that cannot fail never throws");
    for (int value : {1, 2, 3}) subject->send(value);
    subject->send(Completion<Never>::finished());
    EXPECT_EQ(drained(latest), (Strings{"3", "end"}));
    EXPECT_EQ(drained(all), (Strings{"1", "2", "3", "end"}));
    EXPECT_EQ(drained(allAgain), (Strings{"1", "2", "3", "end"}));
}

// Sends one value and finishes inside the subscribing call, before the bridge could keep the subscription.
class SendsAtOnce final : public Publisher<int, Never> {
public:
    void receive(std::shared_ptr<Subscriber<int, Never>> subscriber) override {
        subscriber->receiveSubscription(emptySubscription());
        subscriber->receive(1);
        subscriber->receiveCompletion(Completion<Never>::finished());
        subscriber_ = subscriber;
    }
    std::weak_ptr<Subscriber<int, Never>> subscriber_;
};

TEST(PublisherAsyncValues, PublisherThatEndsWhileBeingSubscribedLeavesNothingHeld) {
    auto publisher = std::make_shared<SendsAtOnce>();
    auto stream = publisher | allAsyncValues();
    EXPECT_TRUE(publisher->subscriber_.expired());
    EXPECT_EQ(drained(stream), (Strings{"1", "end"}));
}

TEST(PublisherAsyncValues, FailureComesAfterTheBufferedValues) {
    auto subject = PassthroughSubject<int>::make();
    auto stream = subject | allAsyncValues();
    static_assert(std::is_same_v<decltype(stream), AsyncThrowingStream<int>>);
    subject->send(1);
    subject->send(Completion<std::exception_ptr>::failure(std::make_exception_ptr(Error("Test", 7, "boom"))));
    subject->send(2);
    EXPECT_EQ(drained(stream), (Strings{"1", "boom"}));
}

TEST(PublisherAsyncValues, ConsumerThatStopsCancelsTheSubscription) {
    enum class Stop { cancelTheConsumer, dropTheStream };
    for (auto stop : {Stop::cancelTheConsumer, Stop::dropTheStream}) {
        auto subject = PassthroughSubject<int, Never>::make();
        auto cancelled = std::make_shared<bool>(false);
        auto watched = subject | handleEvents<int, Never>({.receiveCancel = [cancelled] { *cancelled = true; }});
        std::optional<AsyncStream<int>> stream = watched | asyncValues();
        subject->send(1);
        std::optional<TaskHandle<Strings>> consumer;
        if (stop == Stop::cancelTheConsumer) {
            consumer = startOnMain(drain<AsyncStream<int>::Iterator>, stream->makeAsyncIterator());
            MainLoop::drain();  // takes 1, then waits for the next value
        }
        EXPECT_FALSE(*cancelled);
        stream.reset();  // the consumer's iterator still holds it
        EXPECT_EQ(*cancelled, stop == Stop::dropTheStream);
        if (!consumer) continue;
        consumer->cancel();
        EXPECT_TRUE(*cancelled);
        subject->send(2);
        EXPECT_EQ(MainLoop::runUntilComplete(valueOf(*consumer)), (Strings{"1", "end"}));
    }
}

TEST(PublisherAsyncValues, EachReadSubscribesAgain) {
    auto subject = PassthroughSubject<int, Never>::make();
    int subscriptions = 0;
    auto counted = subject | handleEvents<int, Never>({.receiveSubscription = [&](auto&) { ++subscriptions; }});
    auto first = counted | allAsyncValues();
    auto second = counted | allAsyncValues();
    EXPECT_EQ(subscriptions, 2);
    subject->send(4);
    subject->send(Completion<Never>::finished());
    EXPECT_EQ(drained(first), (Strings{"4", "end"}));
    EXPECT_EQ(drained(second), (Strings{"4", "end"}));
}

}  // namespace
}  // namespace quoril::AsyncExtensions
