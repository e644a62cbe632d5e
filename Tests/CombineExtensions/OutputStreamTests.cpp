#include "CombineExtensions/InputStream.hpp"
#include "CombineExtensions/OutputStream.hpp"

#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Recorder.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <thread>

namespace quoril::CombineExtensions {
namespace {

using quoril::testing::Recorder;
using Counts = std::vector<std::int64_t>;
using Chunks = std::shared_ptr<PassthroughSubject<Data>>;

template <class E>
bool failedWith(const std::optional<Completion<std::exception_ptr>>& completion,
                const std::function<bool(const E&)>& check) {
    if (!completion || !completion->error) return false;
    try {
        std::rethrow_exception(*completion->error);
    } catch (const E& error) {
        return check(error);
    } catch (...) {
    }
    return false;
}

bool noSpace(const std::optional<Completion<std::exception_ptr>>& completion) {
    return failedWith<StreamError>(
        completion, [](const StreamError& e) { return e.errorCase() == StreamError::Case::noSpaceAvailable; });
}

class OutputStreamTests : public ::testing::Test {
protected:
    testing::TemporaryDirectory temporary_;
    const std::filesystem::path directory_ = temporary_.path();
};

TEST_F(OutputStreamTests, ChunksFillTheBufferAndAChunkThatDoesNotFitFails) {
    std::array<std::uint8_t, 6> memory{};
    auto chunks = PassthroughSubject<Data>::make();
    auto recorder = Recorder<std::int64_t>::make();
    (chunks | stream(memory)).subscribe(recorder);

    chunks->send(Data{1, 2});
    chunks->send(Data{});  // nothing to write, and the stream goes on
    chunks->send(Data{3, 4, 5});
    EXPECT_EQ(recorder->values, (Counts{2, 0, 3}));
    EXPECT_FALSE(recorder->completion);

    chunks->send(Data{6, 7});  // one byte of room: the chunk cannot be written whole
    EXPECT_EQ(recorder->values, (Counts{2, 0, 3}));
    EXPECT_TRUE(noSpace(recorder->completion));
    EXPECT_EQ(memory, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    chunks->send(Data{8});
    EXPECT_EQ(recorder->values.size(), 3u);

    auto fitting = PassthroughSubject<Data>::make();
    std::array<std::uint8_t, 2> exact{};
    auto finished = Recorder<std::int64_t>::make();
    (fitting | stream(exact)).subscribe(finished);
    fitting->send(Data{1, 2});
    fitting->send(Completion<std::exception_ptr>::finished());
    EXPECT_EQ(finished->values, (Counts{2}));
    EXPECT_TRUE(finished->finished());
    EXPECT_FALSE(finished->misordered);
}

TEST_F(OutputStreamTests, StreamsThatCannotTakeBytesFailBeforeAnyChunk) {
    auto chunks = PassthroughSubject<Data>::make();
    auto missing = Recorder<std::int64_t>::make();
    (chunks | stream(directory_ / "missing" / "file", false)).subscribe(missing);
    EXPECT_TRUE(failedWith<Error>(
        missing->completion, [](const Error& e) { return e.domain() == POSIXError::domain && e.code() == ENOENT; }));
    EXPECT_EQ(missing->subscriptions, 1);
    EXPECT_FALSE(missing->misordered);

    auto empty = Recorder<std::int64_t>::make();
    (chunks | stream(std::span<std::uint8_t>())).subscribe(empty);
    EXPECT_TRUE(noSpace(empty->completion));
    chunks->send(Data{1});
    EXPECT_TRUE(missing->values.empty());
    EXPECT_TRUE(empty->values.empty());
}

TEST_F(OutputStreamTests, FilesAreReplacedOrAppendedTo) {
    const auto path = directory_ / "out";
    std::ofstream(path) << "old";
    const Data content{'n', 'e', 'w', '!', '!'};

    auto appended = Recorder<std::int64_t>::make();
    (publisher(content, 2) | stream(path, true)).subscribe(appended);
    EXPECT_EQ(appended->values, (Counts{2, 2, 1}));
    EXPECT_TRUE(appended->finished());
    EXPECT_EQ(testing::fileContents(path), (Data{'o', 'l', 'd', 'n', 'e', 'w', '!', '!'}));

    auto replaced = Recorder<std::int64_t>::make();
    (publisher(content, 4) | stream(path, false)).subscribe(replaced);
    EXPECT_EQ(replaced->values, (Counts{4, 1}));
    EXPECT_EQ(testing::fileContents(path), content);
}

TEST_F(OutputStreamTests, TheDownstreamsDemandIsTheUpstreams) {
    const auto path = directory_ / "out";
    auto recorder = Recorder<std::int64_t>::make(Demand::max(3));
    (publisher(Data(10, 7), 1) | stream(path, false)).subscribe(recorder);
    EXPECT_EQ(recorder->values, (Counts{1, 1, 1}));
    EXPECT_EQ(testing::fileContents(path), Data(3, 7));

    recorder->cancel();
    EXPECT_FALSE(recorder->completion);
}

TEST_F(OutputStreamTests, ChunksAfterCancelAreDropped) {
    std::array<std::uint8_t, 4> memory{};
    auto chunks = PassthroughSubject<Data>::make();
    auto recorder = Recorder<std::int64_t>::make();
    (chunks | stream(memory)).subscribe(recorder);
    chunks->send(Data{1});
    recorder->cancel();
    chunks->send(Data{2});
    chunks->send(Completion<std::exception_ptr>::finished());
    EXPECT_EQ(recorder->values, (Counts{1}));
    EXPECT_FALSE(recorder->completion);
    EXPECT_EQ(memory, (std::array<std::uint8_t, 4>{1, 0, 0, 0}));
}

std::atomic<int> interruptions{0};
void countInterruption(int) {
    interruptions.fetch_add(1, std::memory_order_relaxed);
}

// A chunk far larger than a pipe's buffer, written while signals keep interrupting the writer: the
// interrupted writes come back short or fail with EINTR, and the whole chunk still arrives.
TEST_F(OutputStreamTests, ShortAndInterruptedWritesAreCompleted) {
    struct sigaction action {};
    action.sa_handler = countInterruption;  // no SA_RESTART: blocked writes return early
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Data chunk(4 << 20);
    std::iota(chunk.begin(), chunk.end(), std::uint8_t{0});
    const auto path = "/dev/fd/" + std::to_string(fds[1]);
    auto recorder = Recorder<std::int64_t>::make();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        (AnyPublisher<Data, std::exception_ptr>(Just<Data>(chunk)) | stream(std::filesystem::path(path), false))
            .subscribe(recorder);
        ::close(fds[1]);
        done = true;
    });

    Data received;
    std::array<std::uint8_t, 8192> buffer{};
    for (;;) {
        if (!done) pthread_kill(writer.native_handle(), SIGUSR1);
        const auto count = ::read(fds[0], buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        ASSERT_GE(count, 0);
        if (count == 0) break;
        received.insert(received.end(), buffer.begin(), buffer.begin() + count);
    }
    writer.join();
    ::close(fds[0]);
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GT(interruptions.load(), 0);
    EXPECT_EQ(recorder->values, (Counts{static_cast<std::int64_t>(chunk.size())}));
    EXPECT_TRUE(recorder->finished());
    EXPECT_TRUE(received == chunk);
}

}  // namespace
}  // namespace quoril::CombineExtensions
