#include "Phoenix/PushBuffer.hpp"

#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quoril::Phoenix {
namespace {

using namespace std::chrono_literals;
using testing::describe;
using testing::startOnMain;

// A buffer on virtual time whose tasks run on the main loop, so each step happens when the test says.
struct BufferFixture {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PushBuffer> buffer = PushBuffer::make(clock);

    std::shared_ptr<Push> push(std::string topic, Event event = Event::custom("x"), Clock::Duration life = 10s) {
        return Push::make(std::move(topic), std::move(event), JSON::dictionary(), clock->now() + life);
    }
    TaskHandle<void> send(std::shared_ptr<Push> push) {
        // The raw pointer lets a test destroy the buffer while its callers wait.
        auto handle = startOnMain([](PushBuffer* buffer, std::shared_ptr<Push> push) -> Task<void> {
            auto sending = buffer->send(push);
            co_await std::move(sending);
        }, buffer.get(), std::move(push));
        MainLoop::drain();
        return handle;
    }
    TaskHandle<Message> request(std::shared_ptr<Push> push) {
        auto handle = startOnMain([](PushBuffer* buffer, std::shared_ptr<Push> push) -> Task<Message> {
            auto requesting = buffer->request(push);
            auto reply = co_await std::move(requesting);
            co_return reply;
        }, buffer.get(), std::move(push));
        MainLoop::drain();
        return handle;
    }
    TaskHandle<std::shared_ptr<Push>> next() {
        auto handle = startOnMain([](PushBuffer* buffer) -> Task<std::shared_ptr<Push>> {
            auto taking = buffer->next();
            auto push = co_await std::move(taking);
            co_return push;
        }, buffer.get());
        MainLoop::drain();
        return handle;
    }
    // A1 and A2 on topic A, B1 on topic B, then a join of A.
    std::vector<TaskHandle<void>> sendTwoTopicsAndAJoin() {
        std::vector<TaskHandle<void>> senders;
        for (auto pushed : {push("A", "a1"), push("A", "a2"), push("B", "b1"), push("A", Event::join())})
            senders.push_back(send(pushed));
        return senders;
    }
    void advance(Clock::Duration duration) {
        clock->advance(duration);
        MainLoop::drain();
    }
    // Waits (for the timer's work on the pool) until the buffer holds that many pushes.
    bool holds(std::size_t count) {
        return testing::eventually([&] {
            MainLoop::drain();
            return buffer->count() == count;
        });
    }
};

template <typename T>
std::string outcome(const TaskHandle<T>& handle) {
    MainLoop::drain();
    return testing::outcomeOf(handle);
}

std::string nameOf(const std::shared_ptr<Push>& push) {
    return push->topic() + ":" + std::string(push->event().stringValue());
}

Message replyTo(Ref ref) {
    return Message{std::nullopt, ref, "any", Event::reply(), JSON::dictionary({{"status", "ok"}})};
}

TEST(PushBuffer, TopicsTakeTurnsAndJoinsGoFirstOnceActive) {
    BufferFixture fixture;
    const auto senders = fixture.sendTwoTopicsAndAJoin();
    // While idle, next waits however many pushes are buffered.
    auto first = fixture.next();
    EXPECT_EQ(fixture.buffer->count(), 4u);
    fixture.buffer->activate();
    MainLoop::drain();
    std::vector<std::string> order{nameOf(MainLoop::runUntilComplete(valueOf(first)))};
    for (int i = 0; i < 3; ++i) order.push_back(nameOf(MainLoop::runUntilComplete(fixture.buffer->next())));
    EXPECT_EQ(order, (std::vector<std::string>{"A:phx_join", "B:b1", "A:a1", "A:a2"}));
}

TEST(PushBuffer, TakeReadyHandsOverWhatNextWouldInTheSameOrderWithoutWaiting) {
    BufferFixture fixture;
    const auto senders = fixture.sendTwoTopicsAndAJoin();
    EXPECT_TRUE(fixture.buffer->takeReady(10).empty());  // idle: nothing goes
    fixture.buffer->activate();
    std::vector<std::string> order;
    for (const auto& push : fixture.buffer->takeReady(3)) order.push_back(nameOf(push));
    EXPECT_EQ(order, (std::vector<std::string>{"A:phx_join", "B:b1", "A:a1"}));
    const auto rest = fixture.buffer->takeReady(10);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(nameOf(rest[0]), "A:a2");
    // Taken pushes are in flight: written, a send finishes.
    fixture.buffer->didSend(rest[0]);
    EXPECT_EQ(outcome(senders[1]), "no value");
    EXPECT_EQ(fixture.buffer->count(), 3u);
}

TEST(PushBuffer, SendsFinishWhenWrittenAndRequestsWithTheirReply) {
    BufferFixture fixture;
    fixture.buffer->activate();
    auto loop = fixture.next();
    // Handed straight to the waiting loop.
    auto sendPush = fixture.push("t");
    auto sent = fixture.send(sendPush);
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(loop)), sendPush);
    sendPush->setRef(1, std::nullopt);
    fixture.buffer->didReceive(replyTo(1));  // a reply to a send changes nothing
    EXPECT_EQ(fixture.buffer->count(), 1u);
    fixture.buffer->didSend(sendPush);
    EXPECT_EQ(outcome(sent), "no value");

    auto requestPush = fixture.push("t");
    auto requested = fixture.request(requestPush);
    EXPECT_EQ(MainLoop::runUntilComplete(fixture.buffer->next()), requestPush);
    requestPush->setRef(2, std::nullopt);
    fixture.buffer->didSend(requestPush);
    fixture.buffer->didReceive(Message{std::nullopt, std::nullopt, "t", Event::reply(), JSON::dictionary()});
    EXPECT_EQ(fixture.buffer->count(), 1u);
    fixture.buffer->didReceive(replyTo(2));
    EXPECT_EQ(outcome(requested), "value");
}

TEST(PushBuffer, OneTimerFailsEachPushAtItsDeadline) {
    BufferFixture fixture;
    auto late = fixture.send(fixture.push("a", "x", 20s));
    auto middle = fixture.send(fixture.push("b", "x", 10s));
    auto early = fixture.send(fixture.push("c", "x", 5s));
    auto far = fixture.send(fixture.push("d", "x", 2h));
    fixture.advance(5s);
    EXPECT_EQ(outcome(early), "timedOut");
    EXPECT_TRUE(fixture.holds(3));
    fixture.advance(5s);
    EXPECT_EQ(outcome(middle), "timedOut");
    fixture.advance(10s);
    EXPECT_EQ(outcome(late), "timedOut");
    fixture.advance(1h);  // the hourly wake-up fails nothing
    EXPECT_TRUE(fixture.holds(1));
    fixture.advance(1h);
    EXPECT_EQ(outcome(far), "timedOut");
    // A deadline already past fails at once, and a written request without its reply fails too.
    fixture.buffer->activate();
    auto past = fixture.send(fixture.push("e", "x", -1s));
    fixture.advance(1ns);
    EXPECT_EQ(outcome(past), "timedOut");
    auto unanswered = fixture.request(fixture.push("f", "x", 5s));
    MainLoop::runUntilComplete(fixture.buffer->next());
    fixture.advance(5s);
    EXPECT_EQ(outcome(unanswered), "timedOut");
    EXPECT_TRUE(fixture.holds(0));
}

TEST(PushBuffer, PauseFailsOnlyInFlightPushesAndCancelAllFailsEverything) {
    BufferFixture fixture;
    fixture.buffer->activate();
    auto inFlight = fixture.request(fixture.push("a"));
    MainLoop::runUntilComplete(fixture.buffer->next());
    auto buffered = fixture.send(fixture.push("b"));
    fixture.buffer->pause(std::make_exception_ptr(TimeoutError()));
    EXPECT_EQ(outcome(inFlight), "timedOut");
    EXPECT_EQ(fixture.buffer->count(), 1u);
    fixture.buffer->activate();
    auto again = MainLoop::runUntilComplete(fixture.buffer->next());
    EXPECT_EQ(again->topic(), "b");
    fixture.buffer->pause();
    EXPECT_EQ(outcome(buffered), "cancelled");
    EXPECT_FALSE(fixture.buffer->putBack(again));

    auto waiting = fixture.send(fixture.push("c"));
    auto loop = fixture.next();
    fixture.buffer->cancelAll(std::make_exception_ptr(TimeoutError()));
    EXPECT_EQ(outcome(waiting), "timedOut");
    EXPECT_EQ(outcome(loop), "timedOut");
    fixture.buffer->cancelAll();
    EXPECT_EQ(outcome(fixture.send(fixture.push("d"))), "timedOut");
}

TEST(PushBuffer, CancelledCallersLeaveTheQueueAndPutBackGoesAheadOfItsTopic) {
    BufferFixture fixture;
    auto a1 = fixture.send(fixture.push("A", "a1"));
    auto a2 = fixture.send(fixture.push("A", "a2"));
    auto b1 = fixture.send(fixture.push("B", "b1"));
    a1.cancel();
    EXPECT_EQ(outcome(a1), "cancelled");
    fixture.buffer->activate();
    // Topic A lost its place: B goes first, then A's remaining push.
    auto taken = MainLoop::runUntilComplete(fixture.buffer->next());
    EXPECT_EQ(nameOf(taken), "B:b1");
    auto a3 = fixture.send(fixture.push("B", "b2"));
    EXPECT_TRUE(fixture.buffer->putBack(taken));
    EXPECT_EQ(nameOf(MainLoop::runUntilComplete(fixture.buffer->next())), "A:a2");
    EXPECT_EQ(nameOf(MainLoop::runUntilComplete(fixture.buffer->next())), "B:b1");

    // A caller cancelled before its append fails at once and never enters the queue.
    auto early = startOnMain([](std::shared_ptr<PushBuffer> buffer, std::shared_ptr<Push> push) -> Task<void> {
        auto sending = buffer->send(push);
        co_await std::move(sending);
    }, fixture.buffer, fixture.push("C"));
    early.cancel();
    EXPECT_EQ(outcome(early), "cancelled");
    EXPECT_EQ(fixture.buffer->count(), 3u);  // two in flight, one buffered
}

TEST(PushBuffer, DestroyingTheBufferFailsEveryWaiter) {
    BufferFixture fixture;
    auto sending = fixture.send(fixture.push("a"));
    auto requesting = fixture.request(fixture.push("b"));
    auto loop = fixture.next();
    fixture.buffer.reset();
    EXPECT_EQ(outcome(sending), "cancelled");
    EXPECT_EQ(outcome(requesting), "cancelled");
    EXPECT_EQ(outcome(loop), "cancelled");
}

}  // namespace
}  // namespace quoril::Phoenix
