#include "AsyncExtensions/AsyncOutputStream.hpp"

#include "AsyncExtensions/MainTasks.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

namespace quoril::AsyncExtensions {
namespace {

using Stream = std::shared_ptr<AsyncOutputStream>;

// One write, described: "wrote N" or the error's case name.
template <typename Value>
Task<std::string> write(Stream stream, Value value) {
    try {
        auto pending = stream->write(value);
        auto count = co_await std::move(pending);
        co_return "wrote " + std::to_string(count);
    } catch (...) {
        co_return testing::caseNameOf(std::current_exception());
    }
}

std::string run(Task<std::string> write) {
    return MainLoop::runUntilComplete(std::move(write));
}

// Takes at most `limit` bytes per write into its log, or fails every write with EIO; notes whether a
// write ever ran on the main executor.
class ScriptedSink final : public ByteSink {
public:
    struct Log {
        Data written;
        int writes = 0;
        std::atomic<bool> ranOnMain{false};
    };

    ScriptedSink(std::shared_ptr<Log> log, std::size_t limit) : log_(std::move(log)), limit_(limit) {}

    std::size_t write(std::span<const std::uint8_t> data) override {
        ++log_->writes;
        if (mainExecutor()->isCurrent()) log_->ranOnMain = true;
        if (limit_ == 0) throw POSIXError::make(EIO);
        const auto count = std::min(limit_, data.size());
        log_->written.insert(log_->written.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
        return count;
    }

private:
    std::shared_ptr<Log> log_;
    std::size_t limit_;
};

TEST(AsyncOutputStream, IntegersAreWrittenLittleEndianUntilTheMemoryBlockIsFull) {
    std::uint8_t memory[7] = {};
    auto stream = AsyncOutputStream::buffer(memory);
    EXPECT_EQ(run(write(stream, std::uint16_t{0x0102})), "wrote 2");
    EXPECT_EQ(run(write(stream, std::int32_t{-2})), "wrote 4");
    EXPECT_EQ(run(write(stream, std::uint16_t{0xAABB})), "wrote 1");  // short: room for one byte
    EXPECT_EQ(Data(std::begin(memory), std::end(memory)), (Data{0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xBB}));
    EXPECT_EQ(run(write(stream, Data{0x01})), "wrote 0");  // full: the stream takes no more
    EXPECT_EQ(run(write(stream, Data{0x01})), "closed");
    EXPECT_EQ(run(write(stream, Data{})), "wrote 0");
}

TEST(AsyncOutputStream, ShortWriteLeavesTheStreamOpenAndWritesRunOffTheCallersExecutor) {
    auto log = std::make_shared<ScriptedSink::Log>();
    auto stream = AsyncOutputStream::make(std::make_unique<ScriptedSink>(log, 3));
    auto writer = testing::startOnMain(write<Data>, stream, Data{1, 2, 3, 4, 5});
    MainLoop::drain();
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(writer)), "wrote 3");
    EXPECT_EQ(run(write(stream, Data{6, 7})), "wrote 2");
    EXPECT_EQ(log->written, (Data{1, 2, 3, 6, 7}));
    EXPECT_FALSE(log->ranOnMain);
}

TEST(AsyncOutputStream, FailedWriteIsThrownByEveryLaterWrite) {
    auto log = std::make_shared<ScriptedSink::Log>();
    auto stream = AsyncOutputStream::make(std::make_unique<ScriptedSink>(log, 0));
    EXPECT_EQ(run(write(stream, Data{1})), "EIO");
    EXPECT_EQ(run(write(stream, std::uint8_t{2})), "EIO");
    EXPECT_EQ(run(write(stream, Data{})), "wrote 0");
    EXPECT_EQ(log->writes, 1);
}

TEST(AsyncOutputStream, CancelledTaskWritesNothingAndLeavesTheStreamUsable) {
    auto log = std::make_shared<ScriptedSink::Log>();
    auto stream = AsyncOutputStream::make(std::make_unique<ScriptedSink>(log, 100));
    auto cancelled = testing::startOnMain(write<Data>, stream, Data{1, 2});
    auto cancelledEmpty = testing::startOnMain(write<Data>, stream, Data{});
    cancelled.cancel();
    cancelledEmpty.cancel();
    MainLoop::drain();
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(cancelled)), "cancelled");
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(cancelledEmpty)), "wrote 0");
    EXPECT_EQ(log->writes, 0);
    EXPECT_EQ(run(write(stream, Data{3})), "wrote 1");
    EXPECT_EQ(log->written, Data{3});
}

TEST(AsyncOutputStream, WritesAFileReplacingOrAppendingAndReportsOneThatCannotBeOpened) {
    char folder[] = "/tmp/async-output-stream-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const auto path = std::filesystem::path(folder) / "output.bin";
    auto contents = [&] {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    std::ofstream(path) << "old";
    EXPECT_EQ(run(write(AsyncOutputStream::file(path, false), Data{'a', 'b'})), "wrote 2");
    EXPECT_EQ(contents(), "ab");
    EXPECT_EQ(run(write(AsyncOutputStream::file(path, true), std::uint16_t{0x6463})), "wrote 2");
    EXPECT_EQ(contents(), "abcd");

    const auto unreachable = std::filesystem::path(folder) / "missing" / "output.bin";
    try {
        AsyncOutputStream::file(unreachable, false);
        ADD_FAILURE() << "opened a file in a missing folder";
    } catch (const AsyncOutputStreamError& error) {
        EXPECT_EQ(error, AsyncOutputStreamError::couldNotOpenURL(unreachable, nullptr));
        EXPECT_EQ(testing::caseNameOf(error.underlying()), "ENOENT");
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quoril::AsyncExtensions
