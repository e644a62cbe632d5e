#include "CombineExtensions/InputStream.hpp"

#include "Platform/Error/Error.hpp"
#include "Platform/Reactive/Recorder.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quoril::CombineExtensions {
namespace {

using quoril::testing::Recorder;
using Chunks = std::vector<Data>;

Data bytes(std::size_t count) {
    Data data(count);
    std::iota(data.begin(), data.end(), std::uint8_t{1});
    return data;
}

std::vector<std::size_t> sizes(const Chunks& chunks) {
    std::vector<std::size_t> result;
    for (const auto& chunk : chunks) result.push_back(chunk.size());
    return result;
}

Data joined(const Chunks& chunks) {
    Data all;
    for (const auto& chunk : chunks) all.insert(all.end(), chunk.begin(), chunk.end());
    return all;
}

std::int64_t posixCode(const std::optional<Completion<std::exception_ptr>>& completion) {
    if (!completion || !completion->error) return 0;
    try {
        std::rethrow_exception(*completion->error);
    } catch (const Error& error) {
        EXPECT_EQ(error.domain(), POSIXError::domain);
        return error.code();
    } catch (...) {
    }
    return -1;
}

class InputStreamTests : public ::testing::Test {
protected:
    std::filesystem::path file(const Data& content) {
        const auto path = directory_ / "input";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        return path;
    }

    testing::TemporaryDirectory temporary_;
    const std::filesystem::path directory_ = temporary_.path();
};

// The end of the input is noticed only by a read, and every read takes one unit of demand.
TEST_F(InputStreamTests, ChunksFollowDemandAndTheEndNeedsOneMoreRequest) {
    struct Case {
        std::size_t size;
        std::int64_t chunk;
        std::uint64_t request;
        std::vector<std::size_t> chunks;
        bool finishedAfterRequest;
    };
    const Case cases[] = {
        {0, 4, 1, {}, true},           // empty: finished at the first request
        {8, 4, 2, {4, 4}, false},      // exact multiple: no completion yet
        {10, 4, 3, {4, 4, 2}, false},  // short last chunk: still no completion
        {3, 10, 2, {3}, true},         // chunk larger than the input
        {10, 4, 10, {4, 4, 2}, true},  // more demand than chunks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " bytes in chunks of " << c.chunk);
        for (const bool fromFile : {false, true}) {
            const auto content = bytes(c.size);
            auto publisher = fromFile ? CombineExtensions::publisher(file(content), c.chunk)
                                      : CombineExtensions::publisher(content, c.chunk);
            auto recorder = Recorder<Data>::make(Demand::max(c.request));
            publisher.receive(recorder);
            EXPECT_EQ(sizes(recorder->values), c.chunks);
            EXPECT_EQ(joined(recorder->values), content);
            EXPECT_EQ(recorder->completion.has_value(), c.finishedAfterRequest);
            if (!c.finishedAfterRequest) {
                recorder->request(Demand::max(1));
                EXPECT_TRUE(recorder->finished());
                EXPECT_EQ(recorder->values.size(), c.chunks.size());
            }
            EXPECT_FALSE(recorder->misordered);
        }
    }
}

TEST_F(InputStreamTests, ChunksAreDeliveredAsReadFromAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const auto path = "/dev/fd/" + std::to_string(fds[0]);
    auto recorder = Recorder<Data>::make(Demand::none());
    CombineExtensions::publisher(std::filesystem::path(path), 10).receive(recorder);
    ::close(fds[0]);

    ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    recorder->request(Demand::max(1));
    ASSERT_EQ(::write(fds[1], "de", 2), 2);
    recorder->request(Demand::max(1));
    ::close(fds[1]);
    EXPECT_EQ(recorder->values, (Chunks{Data{'a', 'b', 'c'}, Data{'d', 'e'}}));
    EXPECT_FALSE(recorder->completion);
    recorder->request(Demand::max(1));
    EXPECT_TRUE(recorder->finished());
}

TEST_F(InputStreamTests, DemandReturnedFromReceiveKeepsTheLoopGoing) {
    auto more = Recorder<Data>::make(Demand::max(1), Demand::max(1));
    CombineExtensions::publisher(bytes(10), 3).receive(more);
    EXPECT_EQ(sizes(more->values), (std::vector<std::size_t>{3, 3, 3, 1}));
    EXPECT_TRUE(more->finished());

    auto none = Recorder<Data>::make(Demand::max(2), Demand::none());
    CombineExtensions::publisher(bytes(10), 3).receive(none);
    EXPECT_EQ(none->values.size(), 2u);
    none->request(Demand::none());
    EXPECT_EQ(none->values.size(), 2u);
    EXPECT_FALSE(none->completion);
    none->cancel();
}

TEST_F(InputStreamTests, ASubscriberThatThrowsDoesNotStopLaterRequests) {
    auto recorder = Recorder<Data>::make(Demand::none());
    bool thrown = false;
    recorder->onValue = [&](const Data&) {
        if (std::exchange(thrown, true)) return;
        throw std::runtime_error("receive failed");
    };
    CombineExtensions::publisher(bytes(10), 4).receive(recorder);
    EXPECT_THROW(recorder->request(Demand::max(1)), std::runtime_error);
    recorder->request(Demand::max(1));
    EXPECT_EQ(sizes(recorder->values), (std::vector<std::size_t>{4, 4}));
    recorder->request(Demand::unlimited());
    EXPECT_EQ(sizes(recorder->values), (std::vector<std::size_t>{4, 4, 2}));
    EXPECT_TRUE(recorder->finished());
}

// One request per delivered chunk, made from inside receive, over a large file: a nested read loop per
// request would need a stack frame per chunk.
TEST_F(InputStreamTests, RequestsFromInsideReceiveDoNotNestReadLoops) {
    const auto content = bytes(200'000);
    auto recorder = Recorder<Data>::make(Demand::none());
    int depth = 0, deepest = 0;
    recorder->onValue = [&](const Data&) {
        ++depth;
        deepest = std::max(deepest, depth);
        recorder->request(Demand::max(1));
        --depth;
    };
    CombineExtensions::publisher(file(content), 1).receive(recorder);
    recorder->request(Demand::max(1));
    EXPECT_EQ(recorder->values.size(), content.size());
    EXPECT_EQ(deepest, 1);
    EXPECT_TRUE(recorder->finished());
}

// Requests from several threads: each either starts the loop or leaves its demand to the running one, and
// no demand is lost between them.
TEST_F(InputStreamTests, RequestsFromSeveralThreadsAreAllServed) {
    const auto content = bytes(4000);
    auto recorder = Recorder<Data>::make(Demand::none());
    CombineExtensions::publisher(content, 1).receive(recorder);
    auto subscription = recorder->subscription();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([subscription] {
            for (int i = 0; i < 1000; ++i) subscription->request(Demand::max(1));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(joined(recorder->received()), content);
    EXPECT_FALSE(recorder->completion);
    recorder->request(Demand::max(1));
    EXPECT_TRUE(recorder->finished());
}

TEST_F(InputStreamTests, CancelStopsDeliveryWithoutACompletion) {
    auto beforeRequest = Recorder<Data>::make(Demand::none());
    CombineExtensions::publisher(bytes(10), 3).receive(beforeRequest);
    auto subscription = beforeRequest->subscription();
    beforeRequest->cancel();
    subscription->request(Demand::unlimited());
    EXPECT_TRUE(beforeRequest->values.empty());
    EXPECT_FALSE(beforeRequest->completion);

    auto inside = Recorder<Data>::make(Demand::unlimited());
    inside->onValue = [&](const Data&) { inside->cancel(); };
    CombineExtensions::publisher(bytes(10), 3).receive(inside);
    EXPECT_EQ(inside->values.size(), 1u);
    EXPECT_FALSE(inside->completion);
}

TEST_F(InputStreamTests, EverySubscriberReadsTheWholeInput) {
    const auto content = bytes(7);
    auto publisher = CombineExtensions::publisher(file(content), 2);
    auto first = Recorder<Data>::make(Demand::max(2));
    auto second = Recorder<Data>::make(Demand::unlimited());
    publisher.receive(first);
    publisher.receive(second);
    first->request(Demand::unlimited());
    EXPECT_EQ(joined(first->values), content);
    EXPECT_EQ(joined(second->values), content);
    EXPECT_TRUE(first->finished());
    EXPECT_TRUE(second->finished());
}

TEST_F(InputStreamTests, FilesThatCannotBeReadFailAtTheFirstRequest) {
    auto missing = Recorder<Data>::make(Demand::none());
    CombineExtensions::publisher(directory_ / "missing", 4).receive(missing);
    EXPECT_FALSE(missing->completion);
    missing->request(Demand::max(1));
    EXPECT_EQ(posixCode(missing->completion), ENOENT);

    auto directory = Recorder<Data>::make(Demand::max(1));
    CombineExtensions::publisher(directory_, 4).receive(directory);
    EXPECT_EQ(posixCode(directory->completion), EISDIR);
    EXPECT_TRUE(directory->values.empty());
    EXPECT_FALSE(directory->misordered);

    EXPECT_THROW(CombineExtensions::publisher(Data{1}, 0), std::invalid_argument);
}

}  // namespace
}  // namespace quoril::CombineExtensions
