#include "CombineExtensions/BufferPassthroughSubject.hpp"

#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/Recorder.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quoril::CombineExtensions {
namespace {

using testing::errorMessage;
using testing::makeError;
using testing::Recorder;
using Completion = quoril::Completion<std::exception_ptr>;

TEST(BufferPassthroughSubject, ReplaysKeptValuesToTheFirstSubscriberWithinItsDemand) {
    struct Case {
        Demand demand;
        std::vector<int> received;
    };
    const Case cases[] = {
        {Demand::unlimited(), {1, 2, 3}},
        {Demand::max(2), {1, 2}},
        {Demand::none(), {}},
    };
    for (const auto& c : cases) {
        auto subject = BufferPassthroughSubject<int>::make();
        subject->send(1);
        subject->send(2);
        subject->send(3);
        auto first = Recorder<int>::make(c.demand);
        subject->receive(first);
        EXPECT_EQ(first->received(), c.received) << c.demand.raw();

        auto second = Recorder<int>::make();
        subject->receive(second);
        subject->send(4);
        EXPECT_EQ(second->received(), std::vector<int>{4});
    }
}

TEST(BufferPassthroughSubject, KeepsTheFirstCompletionAndDropsWhatFollowsIt) {
    auto subject = BufferPassthroughSubject<int>::make();
    subject->send(1);
    subject->send(Completion::failure(makeError("first")));
    subject->send(2);
    subject->send(Completion::finished());

    auto first = Recorder<int>::make();
    subject->receive(first);
    EXPECT_EQ(first->received(), std::vector<int>{1});
    EXPECT_EQ(errorMessage(first->completion), "first");
    EXPECT_FALSE(first->misordered);

    auto late = Recorder<int>::make();
    subject->receive(late);
    subject->send(3);
    EXPECT_TRUE(late->received().empty());
    EXPECT_EQ(errorMessage(late->completion), "first");
}

TEST(BufferPassthroughSubject, PassesThroughOnceAttachedAndCompletesItsSubscribers) {
    auto subject = BufferPassthroughSubject<int>::make();
    auto first = Recorder<int>::make();
    subject->receive(first);
    subject->send(1);
    first->cancel();
    subject->send(2);  // nobody attached: lost, as with any pass-through subject

    auto second = Recorder<int>::make();
    subject->receive(second);
    subject->send(3);
    subject->send(Completion::finished());
    EXPECT_EQ(first->received(), std::vector<int>{1});
    EXPECT_EQ(second->received(), std::vector<int>{3});
    EXPECT_TRUE(second->finished());
}

TEST(BufferPassthroughSubject, KeepsWhatAnUpstreamSendsBeforeTheFirstSubscriber) {
    auto subject = BufferPassthroughSubject<int, Never>::make();
    auto connection = Just<int>(5) | subscribe(subject);
    auto recorder = Recorder<int, Never>::make();
    subject->receive(recorder);
    EXPECT_EQ(recorder->received(), std::vector<int>{5});
    EXPECT_TRUE(recorder->completion.has_value());
}

TEST(BufferPassthroughSubject, AValueSentFromInsideTheReplayFollowsTheKeptOnes) {
    auto subject = BufferPassthroughSubject<int>::make();
    subject->send(1);
    subject->send(2);
    auto recorder = Recorder<int>::make();
    recorder->onValue = [&](int value) {
        if (value == 1) subject->send(10);
    };
    subject->receive(recorder);
    subject->send(3);
    EXPECT_EQ(recorder->received(), (std::vector<int>{1, 2, 10, 3}));
}

}  // namespace
}  // namespace quoril::CombineExtensions
