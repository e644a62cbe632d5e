#include "AsyncExtensions/AsyncInputStream.hpp"

#include "AsyncExtensions/MainTasks.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace quoril::AsyncExtensions {
namespace {

using Stream = std::shared_ptr<AsyncInputStream>;
using Strings = std::vector<std::string>;

std::string hex(const Data& bytes) {
    std::string text;
    for (auto byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, text.empty() ? "%02x" : " %02x", byte);
        text += digits;
    }
    return text;
}

// One read, described: the bytes in hex, "end", or the error's case name.
Task<std::string> readBytes(Stream stream, std::int64_t maxLength) {
    try {
        auto pending = stream->read(maxLength);
        auto bytes = co_await std::move(pending);
        co_return bytes ? hex(*bytes) : "end";
    } catch (...) {
        co_return testing::caseNameOf(std::current_exception());
    }
}

template <typename T>
Task<std::string> readInteger(Stream stream) {
    try {
        auto pending = stream->read<T>();
        auto value = co_await std::move(pending);
        co_return std::to_string(value);
    } catch (...) {
        co_return testing::caseNameOf(std::current_exception());
    }
}

std::string run(Task<std::string> read) {
    return MainLoop::runUntilComplete(std::move(read));
}

// Serves its bytes, as many as asked for, and logs every request; the read numbered failingRead (from 1) fails with
// EIO.
class ScriptedSource final : public ByteSource {
public:
    ScriptedSource(Data data, std::shared_ptr<std::vector<std::size_t>> requests, std::size_t failingRead = 0)
        : data_(std::move(data)), requests_(std::move(requests)), failingRead_(failingRead) {}

    std::size_t read(std::span<std::uint8_t> buffer) override {
        requests_->push_back(buffer.size());
        if (requests_->size() == failingRead_) throw POSIXError::make(EIO);
        const std::size_t count = std::min(buffer.size(), data_.size() - offset_);
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(offset_), count, buffer.begin());
        offset_ += count;
        return count;
    }

private:
    Data data_;
    std::shared_ptr<std::vector<std::size_t>> requests_;
    std::size_t failingRead_;
    std::size_t offset_ = 0;
};

Data counting(std::size_t size) {
    Data data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    return data;
}

TEST(AsyncInputStream, IntegersAreReadLittleEndianWithTheirBitsAsTheyAre) {
    EXPECT_EQ(run(readInteger<std::uint16_t>(AsyncInputStream::data({0x01, 0x02}))), "513");
    EXPECT_EQ(run(readInteger<std::int16_t>(AsyncInputStream::data({0x00, 0x80}))), "-32768");
    EXPECT_EQ(run(readInteger<std::int8_t>(AsyncInputStream::data({0xFF}))), "-1");
    EXPECT_EQ(run(readInteger<std::int32_t>(AsyncInputStream::data({0xFE, 0xFF, 0xFF, 0xFF}))), "-2");
    EXPECT_EQ(run(readInteger<std::uint64_t>(AsyncInputStream::data({1, 2, 3, 4, 5, 6, 7, 0x88}))),
              std::to_string(0x8807060504030201u));
}

TEST(AsyncInputStream, EndIsReportedOnceThenEveryReadThrowsClosed) {
    auto exact = AsyncInputStream::data({0x01, 0x02});
    EXPECT_EQ(run(readInteger<std::uint16_t>(exact)), "513");
    EXPECT_EQ(run(readInteger<std::uint16_t>(exact)), "couldNotReadFixedWidthInteger");  // finds the end
    EXPECT_EQ(run(readBytes(exact, 1)), "closed");

    // A short integer before the end loses its byte but leaves the stream open.
    auto shortByOne = AsyncInputStream::data({0x01, 0x02, 0x03});
    EXPECT_EQ(run(readInteger<std::uint16_t>(shortByOne)), "513");
    EXPECT_EQ(run(readInteger<std::uint16_t>(shortByOne)), "couldNotReadFixedWidthInteger");
    EXPECT_EQ(run(readBytes(shortByOne, 1)), "end");
    EXPECT_EQ(run(readBytes(shortByOne, 1)), "closed");

    auto bytes = AsyncInputStream::data({0x01, 0x02, 0x03});
    EXPECT_EQ(run(readBytes(bytes, 0)), "end");  // reads nothing, changes nothing
    EXPECT_EQ(run(readBytes(bytes, -5)), "end");
    EXPECT_EQ(run(readBytes(bytes, 10)), "01 02 03");
    EXPECT_EQ(run(readBytes(bytes, 10)), "end");
    EXPECT_EQ(run(readBytes(bytes, 10)), "closed");
    EXPECT_EQ(run(readBytes(bytes, 0)), "end");  // still no state check

    EXPECT_EQ(AsyncInputStreamError::couldNotReadFixedWidthInteger(2),
              AsyncInputStreamError::couldNotReadFixedWidthInteger(2));
    EXPECT_FALSE(AsyncInputStreamError::couldNotReadFixedWidthInteger(2) ==
                 AsyncInputStreamError::couldNotReadFixedWidthInteger(4));
}

TEST(AsyncInputStream, ReadsInChunksAndAHugeLengthCostsOnlyWhatArrives) {
    const auto data = counting(40000);
    auto requests = std::make_shared<std::vector<std::size_t>>();
    auto stream = AsyncInputStream::make(std::make_unique<ScriptedSource>(data, requests));
    EXPECT_EQ(run(readBytes(stream, 40000)), hex(data));
    EXPECT_EQ(*requests, (std::vector<std::size_t>{16384, 16384, 7232}));

    // A length read from a damaged or hostile file: no buffer of that size is ever asked for.
    requests->clear();
    auto hostile = AsyncInputStream::make(std::make_unique<ScriptedSource>(data, requests));
    EXPECT_EQ(run(readBytes(hostile, std::numeric_limits<std::int64_t>::max())), hex(data));
    EXPECT_EQ(*requests, (std::vector<std::size_t>{16384, 16384, 16384}));  // the short third read ends it
    EXPECT_EQ(run(readBytes(hostile, std::numeric_limits<std::int64_t>::max())), "end");
}

TEST(AsyncInputStream, ReadInACancelledTaskFailsTheStreamForGood) {
    auto requests = std::make_shared<std::vector<std::size_t>>();
    auto stream = AsyncInputStream::make(std::make_unique<ScriptedSource>(counting(10), requests));
    auto cancelled = testing::startOnMain(readBytes, stream, std::int64_t{4});
    cancelled.cancel();
    MainLoop::drain();
    auto first = MainLoop::runUntilComplete(valueOf(cancelled));
    EXPECT_EQ(first, "cancelled");
    EXPECT_EQ(run(readBytes(stream, 4)), "cancelled");  // from a task that is not cancelled
    EXPECT_TRUE(requests->empty());
}

TEST(AsyncInputStream, FailedPlatformReadIsThrownByEveryLaterRead) {
    auto requests = std::make_shared<std::vector<std::size_t>>();
    auto stream = AsyncInputStream::make(std::make_unique<ScriptedSource>(counting(40000), requests, 2));
    EXPECT_EQ(run(readBytes(stream, 40000)), "EIO");
    EXPECT_EQ(run(readBytes(stream, 1)), "EIO");
    EXPECT_EQ(run(readInteger<std::uint32_t>(stream)), "EIO");
    EXPECT_EQ(requests->size(), 2u);
}

TEST(AsyncInputStream, ReadsAFileAndReportsOneThatCannotBeOpened) {
    char folder[] = "/tmp/async-input-stream-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path path = std::filesystem::path(folder) / "input.bin";
    std::ofstream(path, std::ios::binary) << std::string("\x2A\x00\x00\x00tail", 8);
    auto stream = AsyncInputStream::file(path);
    EXPECT_EQ(run(readInteger<std::int32_t>(stream)), "42");
    EXPECT_EQ(run(readBytes(stream, 100)), "74 61 69 6c");
    EXPECT_EQ(run(readBytes(stream, 100)), "end");

    const auto missing = std::filesystem::path(folder) / "missing.bin";
    try {
        AsyncInputStream::file(missing);
        ADD_FAILURE() << "opened a missing file";
    } catch (const AsyncInputStreamError& error) {
        EXPECT_EQ(error.errorCase(), AsyncInputStreamError::Case::couldNotOpenURL);
        EXPECT_EQ(error.url(), missing);
        EXPECT_EQ(testing::caseNameOf(error.underlying()), "ENOENT");
    }
    std::filesystem::remove_all(folder);
}

// Everything the stream gives, read after read with the length given, until the end.
Data readAll(const Stream& stream, std::int64_t maxLength) {
    Data all;
    while (auto bytes = MainLoop::runUntilComplete(stream->read(maxLength)))
        all.insert(all.end(), bytes->begin(), bytes->end());
    return all;
}

// The file's size at opening only sizes the arrays read into: a file that grows or shrinks under the stream is read as
// it now is, whatever the lengths asked for.
TEST(AsyncInputStream, AFileThatChangesUnderTheStreamIsReadAsItIs) {
    struct Case {
        const char* name;
        std::size_t atOpening;
        std::size_t atReading;
        std::int64_t maxLength;
    };
    const Case cases[] = {
        {"grown", 20000, 70000, 40000},
        {"grown from nothing, one read", 0, 200000, 1'000'000},
        {"shrunk", 70000, 20000, 40000},
        {"emptied", 30000, 0, 100},
        {"unchanged, one read of a huge length", 50000, 50000, std::numeric_limits<std::int64_t>::max()},
        {"unchanged, single bytes", 300, 300, 1},
    };
    char folder[] = "/tmp/async-input-stream-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path path = std::filesystem::path(folder) / "input.bin";
    const auto writeFile = [&](const Data& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    for (const auto& testCase : cases) {
        writeFile(counting(testCase.atOpening));
        auto stream = AsyncInputStream::file(path);
        writeFile(counting(testCase.atReading));  // the same file, rewritten in place
        EXPECT_EQ(readAll(stream, testCase.maxLength), counting(testCase.atReading)) << testCase.name;
        EXPECT_EQ(run(readBytes(stream, 10)), "closed") << testCase.name;
    }
    std::filesystem::remove_all(folder);
}

// A handed-back array only lends its storage: the bytes read come out, never what it held, whatever its size.
TEST(AsyncInputStream, AReadIntoAHandedBackArrayGivesOnlyTheBytesRead) {
    struct Case {
        const char* name;
        Data reuse;
    };
    Data roomy(100'000, 0xEE);
    roomy.resize(10);  // room beyond its size too
    const Case cases[] = {
        {"empty", Data()},
        {"larger than the read", Data(100'000, 0xEE)},
        {"smaller than the read", Data(10, 0xEE)},
        {"short, with room behind it", roomy},
    };
    const auto data = counting(40000);
    for (const auto& testCase : cases) {
        auto stream = AsyncInputStream::data(data);
        auto first = MainLoop::runUntilComplete(stream->read(30000, testCase.reuse));
        EXPECT_EQ(first, Data(data.begin(), data.begin() + 30000)) << testCase.name;
        auto rest = MainLoop::runUntilComplete(stream->read(30000, testCase.reuse));
        EXPECT_EQ(rest, Data(data.begin() + 30000, data.end())) << testCase.name;
        EXPECT_EQ(MainLoop::runUntilComplete(stream->read(30000, testCase.reuse)), std::nullopt) << testCase.name;
    }
}

}  // namespace
}  // namespace quoril::AsyncExtensions
