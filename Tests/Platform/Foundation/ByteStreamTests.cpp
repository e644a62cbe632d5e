#include "Platform/Foundation/ByteStream.hpp"

#include "Platform/Error/Error.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quoril {
namespace {

class ByteStreamTests : public ::testing::Test {
protected:
    static Data readAll(ByteSource& source, std::size_t chunk) {
        Data all;
        Data buffer(chunk);
        while (const auto count = source.read(buffer)) all.insert(all.end(), buffer.begin(), buffer.begin() + count);
        return all;
    }

    testing::TemporaryDirectory temporary_;
    const std::filesystem::path directory_ = temporary_.path();
};

TEST_F(ByteStreamTests, FileSinkReplacesOrAppendsAndFileSourceReadsItBack) {
    const auto path = directory_ / "file";
    const Data first{1, 2, 3}, second{4, 5};
    ByteSink::file(path, false)->write(first);
    ByteSink::file(path, true)->write(second);
    EXPECT_EQ(testing::fileContents(path), (Data{1, 2, 3, 4, 5}));
    EXPECT_EQ(readAll(*ByteSource::file(path), 2), (Data{1, 2, 3, 4, 5}));

    ByteSink::file(path, false)->write(second);
    EXPECT_EQ(testing::fileContents(path), second);
}

TEST_F(ByteStreamTests, OpeningOrReadingFailuresThrowPOSIXErrors) {
    const auto missing = directory_ / "missing" / "file";
    const auto code = [](auto&& call) -> std::int64_t {
        try {
            call();
        } catch (const Error& error) {
            EXPECT_EQ(error.domain(), POSIXError::domain);
            return error.code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { ByteSource::file(missing); }), ENOENT);
    EXPECT_EQ(code([&] { ByteSink::file(missing, false); }), ENOENT);
    // A directory opens for reading and fails at the first read.
    auto directory = ByteSource::file(directory_);
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(code([&] { directory->read(buffer); }), EISDIR);
}

TEST_F(ByteStreamTests, DescriptorsOfAPipeCarryBytesAndReportTheEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto source = ByteSource::descriptor(fds[0]);
    {
        auto sink = ByteSink::descriptor(fds[1]);
        const Data bytes{9, 8, 7};
        EXPECT_EQ(sink->write(bytes), 3u);
    }
    EXPECT_EQ(readAll(*source, 16), (Data{9, 8, 7}));
}

TEST_F(ByteStreamTests, MemorySourceAndSinks) {
    auto source = ByteSource::data(Data{1, 2, 3, 4, 5});
    EXPECT_EQ(readAll(*source, 2), (Data{1, 2, 3, 4, 5}));
    std::array<std::uint8_t, 2> none{};
    EXPECT_EQ(source->read(none), 0u);

    std::array<std::uint8_t, 3> memory{};
    auto fixed = ByteSink::buffer(memory);
    const Data bytes{1, 2};
    EXPECT_EQ(fixed->write(bytes), 2u);
    EXPECT_EQ(fixed->write(bytes), 1u);
    EXPECT_EQ(fixed->write(bytes), 0u);
    EXPECT_EQ(memory, (std::array<std::uint8_t, 3>{1, 2, 1}));

    auto destination = std::make_shared<Data>();
    auto growing = ByteSink::growing(destination);
    EXPECT_EQ(growing->write(bytes), 2u);
    EXPECT_EQ(growing->write(bytes), 2u);
    EXPECT_EQ(*destination, (Data{1, 2, 1, 2}));
}

}  // namespace
}  // namespace quoril
