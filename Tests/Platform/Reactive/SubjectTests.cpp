#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Recorder.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quoril {
namespace {

using testing::Recorder;

TEST(PassthroughSubject, SendsOnlyToSubscribersWithDemand) {
    auto subject = PassthroughSubject<int>::make();
    auto eager = Recorder<int>::make();
    auto limited = Recorder<int>::make(Demand::max(1));
    auto idle = Recorder<int>::make(Demand::none());
    subject->receive(eager);
    subject->receive(limited);
    subject->receive(idle);
    subject->send(1);
    subject->send(2);
    idle->request(Demand::max(5));  // nothing is kept for it
    subject->send(3);
    EXPECT_EQ(eager->values, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(limited->values, (std::vector<int>{1}));
    EXPECT_EQ(idle->values, (std::vector<int>{3}));
}

TEST(PassthroughSubject, DemandReturnedFromReceiveIsAdded) {
    auto subject = PassthroughSubject<int>::make();
    auto recorder = Recorder<int>::make(Demand::max(1), Demand::max(1));
    subject->receive(recorder);
    for (int i = 0; i < 5; ++i) subject->send(i);
    EXPECT_EQ(recorder->values.size(), 5u);
}

TEST(PassthroughSubject, CompletesOnceAndLateSubscribersGetTheCompletion) {
    auto subject = PassthroughSubject<int>::make();
    auto early = Recorder<int>::make();
    subject->receive(early);
    subject->send(Completion<std::exception_ptr>::failure(testing::makeError("gone")));
    subject->send(Completion<std::exception_ptr>::finished());
    subject->send(1);
    EXPECT_EQ(testing::errorMessage(early->completion), "gone");
    EXPECT_TRUE(early->values.empty());
    EXPECT_FALSE(early->misordered);

    auto late = Recorder<int>::make();
    subject->receive(late);
    EXPECT_EQ(late->subscriptions, 1);
    EXPECT_EQ(testing::errorMessage(late->completion), "gone");
}

TEST(PassthroughSubject, CancelStopsDeliveryAndReleasesTheSubscriber) {
    auto subject = PassthroughSubject<int>::make();
    auto recorder = Recorder<int>::make();
    std::weak_ptr<Recorder<int>> watch = recorder;
    subject->receive(recorder);
    subject->send(1);
    recorder->cancel();
    subject->send(2);
    EXPECT_EQ(recorder->values, std::vector<int>{1});
    recorder.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(PassthroughSubject, ReentrantRequestCancelAndSendFromReceive) {
    auto subject = PassthroughSubject<int>::make();
    auto recorder = Recorder<int>::make(Demand::max(1));
    recorder->onValue = [&](int value) {
        if (value == 1) recorder->request(Demand::max(1));
        if (value == 2) subject->send(3);  // queued, delivered after this receive returns
        if (value == 3) recorder->cancel();
    };
    subject->receive(recorder);
    subject->send(1);
    subject->send(2);
    subject->send(4);
    EXPECT_EQ(recorder->values, (std::vector<int>{1, 2}));  // 3 came with no demand left

    auto chatty = Recorder<int>::make();
    chatty->onValue = [&](int value) {
        if (value < 3) subject->send(value + 1);
        if (value == 3) chatty->cancel();
    };
    subject->receive(chatty);
    subject->send(1);
    subject->send(9);
    EXPECT_EQ(chatty->values, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(chatty->misordered);
}

TEST(PassthroughSubject, ReleasingTheSinkTokenCancels) {
    auto subject = PassthroughSubject<int, Never>::make();
    std::vector<int> values;
    {
        auto token = subject | sink([&](int value) { values.push_back(value); });
        subject->send(1);
    }
    subject->send(2);
    EXPECT_EQ(values, std::vector<int>{1});
}

TEST(PassthroughSubject, SubscribeSubjectForwardsAndRequestsUnlimited) {
    auto source = PassthroughSubject<int>::make();
    auto target = PassthroughSubject<int>::make();
    auto recorder = Recorder<int>::make();
    target->receive(recorder);
    auto token = source | subscribe(target);
    source->send(1);
    source->send(2);
    token.cancel();
    source->send(3);
    EXPECT_EQ(recorder->values, (std::vector<int>{1, 2}));

    auto again = source | subscribe(target);
    source->send(Completion<std::exception_ptr>::finished());
    EXPECT_TRUE(recorder->finished());
}

TEST(PassthroughSubject, ConcurrentSendersNeverOverlapInOneSubscriber) {
    auto subject = PassthroughSubject<int>::make();
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto recorder = Recorder<int>::make();
    recorder->onValue = [&](int) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        std::this_thread::yield();
        inside.fetch_sub(1);
    };
    subject->receive(recorder);
    constexpr int threads = 4, perThread = 2000;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) subject->send(t * perThread + i);
        });
    }
    for (auto& sender : senders) sender.join();
    subject->send(Completion<std::exception_ptr>::finished());
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(recorder->received().size(), std::size_t{threads * perThread});
    EXPECT_TRUE(recorder->finished());
    EXPECT_FALSE(recorder->misordered);
}

TEST(PassthroughSubject, SubscribeAndCancelWhileOthersSend) {
    auto subject = PassthroughSubject<int>::make();
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        int i = 0;
        while (!stop) subject->send(i++);
    });
    for (int round = 0; round < 500; ++round) {
        auto recorder = Recorder<int>::make();
        subject->receive(recorder);
        recorder->cancel();
        const auto values = recorder->received();
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_FALSE(recorder->misordered);
    }
    stop = true;
    sender.join();
}

// The subject going away on one thread while its subscriber cancels on another: each lets go of the
// subscriber at most once (a race here shows under the thread sanitizer).
TEST(PassthroughSubject, DestroyedWhileItsSubscriberCancelsElsewhere) {
    for (int round = 0; round < 300; ++round) {
        auto subject = PassthroughSubject<int>::make();
        auto recorder = Recorder<int>::make();
        subject->receive(recorder);
        subject->send(round);
        std::atomic<bool> go{false};
        std::thread canceller([&] {
            while (!go.load()) {
            }
            recorder->cancel();
        });
        go = true;
        subject.reset();
        canceller.join();
        EXPECT_EQ(recorder->received(), std::vector<int>{round});
    }
}

TEST(CurrentValueSubject, SendsTheCurrentValueOnTheFirstPositiveDemand) {
    auto subject = CurrentValueSubject<int>::make(1);
    auto recorder = Recorder<int>::make(Demand::none());
    subject->receive(recorder);
    EXPECT_TRUE(recorder->values.empty());
    subject->setValue(2);
    EXPECT_EQ(subject->value(), 2);
    recorder->request(Demand::max(1));
    EXPECT_EQ(recorder->values, std::vector<int>{2});
}

TEST(CurrentValueSubject, ValueSentWithoutDemandArrivesAsTheLatestOnTheNextRequest) {
    auto subject = CurrentValueSubject<int>::make(0);
    auto recorder = Recorder<int>::make(Demand::max(1));
    subject->receive(recorder);
    subject->send(1);
    subject->send(2);
    EXPECT_EQ(recorder->values, std::vector<int>{0});
    recorder->request(Demand::max(2));
    EXPECT_EQ(recorder->values, (std::vector<int>{0, 2}));  // only the latest of the missed ones
    subject->send(3);
    recorder->request(Demand::max(1));  // owes nothing: 3 already arrived
    EXPECT_EQ(recorder->values, (std::vector<int>{0, 2, 3}));
    subject->send(4);
    EXPECT_EQ(recorder->values, (std::vector<int>{0, 2, 3, 4}));
}

TEST(CurrentValueSubject, UnlimitedSubscriberSeesEveryValueOnce) {
    auto subject = CurrentValueSubject<std::string, Never>::make("a");
    std::vector<std::string> values;
    auto token = subject | sink([&](std::string value) { values.push_back(value); });
    subject->send("b");
    subject->send(Completion<Never>::finished());
    subject->send("c");
    EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(subject->value(), "b");
}

TEST(CurrentValueSubject, ConcurrentRequestsAndSendsKeepDeliveriesSerial) {
    auto subject = CurrentValueSubject<int>::make(0);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto recorder = Recorder<int>::make(Demand::none());
    recorder->onValue = [&](int) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        inside.fetch_sub(1);
    };
    subject->receive(recorder);
    std::thread sender([&] {
        for (int i = 1; i <= 5000; ++i) subject->send(i);
    });
    for (int i = 0; i < 2000; ++i) recorder->request(Demand::max(1));
    sender.join();
    recorder->request(Demand::max(1));
    EXPECT_FALSE(overlapped);
    const auto values = recorder->received();
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 5000);  // the latest always arrives in the end
}

}  // namespace
}  // namespace quoril
